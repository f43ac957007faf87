// The program's side of movies: movies.h answered by the movie module, which is opened the first
// time a movie is asked about (see movie_module.h). Until then no movie exists, and every call
// about one answers as for a number that holds none. Without the module, or with one of another
// build, the facility is off: every load fails, as without a media backend.
#include "movies.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "movie_module.h"
#include "platform/core/log.h"
#include "platform/core/release_order.h"
#include "platform/sys/sources.h"
#include "platform/ui/window_internals.h"

namespace platform {
namespace {

// The one opener, a pack entry's bytes in an anonymous file for the media framework to open by
// name; its descriptor handed over to the module.
MovieFile OpenMovieFile(const std::string& path) {
    Source source = OpenSource(path, SourceForm::MemoryFile);
    return {source.TakeDescriptor(), source.size, source.inPack, source.error};
}

const MovieHost g_host = {&WindowClientArea, &OpenMovieFile};

bool g_opened = false;                  // the module was looked for
const MovieCalls* g_calls = nullptr;    // its calls, once it is open
bool g_startUpAsked = false;            // start-up turned the facility on
std::optional<std::uint32_t> g_volume;  // set before the module was open

// Installed, the module lies in the program's library folder; in a build, beside the program.
std::vector<std::filesystem::path> ModuleCandidates() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path folder = program.parent_path();
    return {folder / TORV_MOVIE_MODULE_FOLDER / MovieModuleName, folder / MovieModuleName};
}

const MovieCalls* OpenModule() {
    std::string why = "no module " + std::string(MovieModuleName) + " beside the program";
    for (const std::filesystem::path& path : ModuleCandidates()) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        // Never closed: the media framework's plugins and threads stay with the process.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = dlerror();
            break;
        }
        auto connect = reinterpret_cast<ConnectMovieModule>(dlsym(module, "TorvConnectMovieModule"));
        const MovieCalls* calls = connect ? connect(MovieModuleVersion, &g_host) : nullptr;
        if (calls) return calls;
        why = path.string() + " is of another build";
        break;
    }
    qCWarning(MovieLog, "no movies: %s", why.c_str());
    return nullptr;
}

// The module's calls, the module opened now if it has not been looked for yet.
const MovieCalls* Module() {
    if (g_opened) return g_calls;
    g_opened = true;
    g_calls = OpenModule();
    if (!g_calls) return nullptr;
    if (g_volume) g_calls->setMoviesVolume(*g_volume);
    if (g_startUpAsked) g_calls->initMovieFacility();
    return g_calls;
}

void ReleaseAllMovies() {
    if (g_calls) g_calls->releaseAllMovies();
}

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::Movies, ReleaseAllMovies);

}  // namespace

void InitMovieFacility() {
    g_startUpAsked = true;
    if (g_calls) g_calls->initMovieFacility();
}

void OpenMovieFacility() { Module(); }

void PrepareMovieFacility() {
    if (const MovieCalls* calls = Module()) calls->prepareMovieFacility();
}

bool MovieFacilityReady() {
    const MovieCalls* calls = Module();
    return calls && calls->movieFacilityReady();
}

bool LoadMovie(int n, const std::string& path) {
    if (const MovieCalls* calls = Module()) return calls->loadMovie(n, path);
    qCWarning(MovieLog, "%s: not loaded, the movie facility is off", path.c_str());
    return false;
}

int MovieVideoWidth(int n) { return g_calls ? g_calls->movieVideoWidth(n) : 0; }
int MovieVideoHeight(int n) { return g_calls ? g_calls->movieVideoHeight(n) : 0; }
int MovieDuration(int n) { return g_calls ? g_calls->movieDuration(n) : 0; }
int MoviePosition(int n) { return g_calls ? g_calls->moviePosition(n) : 0; }

void SeekMovie(int n, int position) {
    if (g_calls) g_calls->seekMovie(n, position);
}
void StopMovie(int n) {
    if (g_calls) g_calls->stopMovie(n);
}
void PauseMovie(int n) {
    if (g_calls) g_calls->pauseMovie(n);
}
void ResumeMovie(int n) {
    if (g_calls) g_calls->resumeMovie(n);
}
void PlayMovie(int n, int window) {
    if (g_calls) g_calls->playMovie(n, window);
}
void PlaceMovie(int n, int x, int y, int width, int height) {
    if (g_calls) g_calls->placeMovie(n, x, y, width, height);
}
void FreeMovie(int n) {
    if (g_calls) g_calls->freeMovie(n);
}
bool IsMovie(int n) { return g_calls && g_calls->isMovie(n); }

void SetMoviesVolume(std::uint32_t volume) {
    if (g_calls)
        g_calls->setMoviesVolume(volume);
    else
        g_volume = volume;
}

}  // namespace platform
