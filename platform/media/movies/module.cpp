// The movie module's end of movie_module.h: the program's table kept, and the module's calls
// handed back.
#include "platform/media/movie_module.h"

#include "facility.h"
#include "host.h"
#include "player.h"

namespace movie_module {
namespace {

const platform::MovieHost* g_host = nullptr;

// Filled by position, so the order must match the fields of MovieCalls: StopMovie and PauseMovie
// share a signature, and swapping them would still compile.
const platform::MovieCalls g_calls = {
    &StartFacilityCheck, &FacilityOn,   &StartWarmUp,   &LoadMovie,       &MovieVideoWidth,
    &MovieVideoHeight,   &MovieDuration, &MoviePosition, &SeekMovie,       &StopMovie,
    &PauseMovie,         &ResumeMovie,  &PlayMovie,     &PlaceMovie,      &FreeMovie,
    &IsMovie,            &SetMoviesVolume, &ReleaseAllMovies,
};

}  // namespace

const platform::MovieHost& Host() { return *g_host; }

// With critical as the default threshold, the module's qCWarning messages about failed loads stay
// silent until a logging rule enables them.
Q_LOGGING_CATEGORY(MovieLog, "torv.movie", QtCriticalMsg)

const platform::MovieCalls* Connect(int version, const platform::MovieHost* host) {
    if (version != platform::MovieModuleVersion || !host) return nullptr;
    // Only the pointer is kept, so the program's table must outlive every later Host() call.
    g_host = host;
    return &g_calls;
}

}  // namespace movie_module

const platform::MovieCalls* TorvConnectMovieModule(int version, const platform::MovieHost* host) {
    return movie_module::Connect(version, host);
}
