// The movie module's side of movie_module.h: the program's calls that movies.cpp makes, answered
// through the table the program hands over, and movies.cpp's calls handed back.
#include "movie_module.h"

#include "movies.h"
#include "platform/core/log.h"
#include "platform/core/release_order.h"
#include "platform/sys/packs.h"
#include "platform/sys/regular_files.h"
#include "platform/ui/window_internals.h"

namespace platform {
namespace {

const MovieHost* g_host = nullptr;
// What movies.cpp signs up for its step as the module is loaded, before the program connects.
void (*g_releaseMovies)() = nullptr;

void ReleaseMovies() {
    if (g_releaseMovies) g_releaseMovies();
}

const MovieCalls g_calls = {
    &InitMovieFacility, &MovieFacilityReady, &PrepareMovieFacility, &LoadMovie,   &MovieVideoWidth,
    &MovieVideoHeight,  &MovieDuration,      &MoviePosition,        &SeekMovie,   &StopMovie,
    &PauseMovie,        &ResumeMovie,        &PlayMovie,            &PlaceMovie,  &FreeMovie,
    &IsMovie,           &SetMoviesVolume,    &ReleaseMovies,
};

}  // namespace

// The developers' log has its rules in the toolkit, which the program and the module share: a
// category of the same name here is switched on and off with the program's.
Q_LOGGING_CATEGORY(MovieLog, "torv.movie", QtCriticalMsg)

// Movies are the only room in the module; the program releases them at their step.
bool ReleaseWith(ReleaseStep step, void (*release)()) {
    if (step == ReleaseStep::Movies) g_releaseMovies = release;
    return true;
}

QWidget* WindowClientArea(int n) { return g_host->windowClientArea(n); }

std::optional<std::vector<std::uint8_t>> ReadPackFile(const std::string& path, const PackLimits& limits) {
    return g_host->readPackFile(path, limits);
}

int OpenRegularFile(const std::string& path, struct stat& info) { return g_host->openRegularFile(path, info); }

}  // namespace platform

const platform::MovieCalls* TorvConnectMovieModule(int version, const platform::MovieHost* host) {
    if (version != platform::MovieModuleVersion || !host) return nullptr;
    platform::g_host = host;
    return &platform::g_calls;
}
