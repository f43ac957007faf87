// What the program and its movie module hand each other. Movies play through GStreamer, which
// brings a few dozen libraries of its own; they live in a module of their own, opened the first
// time a movie is asked about, so that no start pays for loading them. The program's side is
// movie_loader.cpp; the module's side is movies/module.cpp, its names in a namespace of its own
// (movie_module), its body in movies/: the player (player.cpp) and the facility (facility.cpp).
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace platform {

// The module's file, and where it lies from the program's own folder once installed.
inline constexpr char MovieModuleName[] = "torvview-movies.so";
// Bumped whenever either table below changes, so that a module of another build is refused.
inline constexpr int MovieModuleVersion = 4;

// A movie's file as the program's one opener (platform/sys/sources.h) opened it, in plain values
// that the module can hold without the opener's own code: a regular file's descriptor, or that of
// an anonymous file in memory holding a pack entry's bytes. The module closes the descriptor.
struct MovieFile {
    int fd = -1;          // -1 when refused
    std::int64_t size = 0;
    bool inPack = false;  // the path runs into a pack
    int error = 0;        // the opener's reason for a refusal (errno's)
};

// The program's own state that movies use: its windows and its one way of opening files.
struct MovieHost {
    QWidget* (*windowClientArea)(int window);
    MovieFile (*openFile)(const std::string& path);
};

// The module's calls, one for each of movies.h, and its part of the release order.
struct MovieCalls {
    void (*initMovieFacility)();
    bool (*movieFacilityReady)();
    void (*prepareMovieFacility)();
    bool (*loadMovie)(int n, const std::string& path);
    int (*movieVideoWidth)(int n);
    int (*movieVideoHeight)(int n);
    int (*movieDuration)(int n);
    int (*moviePosition)(int n);
    void (*seekMovie)(int n, int position);
    void (*stopMovie)(int n);
    void (*pauseMovie)(int n);
    void (*resumeMovie)(int n);
    void (*playMovie)(int n, int window);
    void (*placeMovie)(int n, int x, int y, int width, int height);
    void (*freeMovie)(int n);
    bool (*isMovie)(int n);
    void (*setMoviesVolume)(std::uint32_t volume);
    void (*releaseAllMovies)();
};

}  // namespace platform

// The module's one export: its calls for a program of the same version, null for any other.
extern "C" {
using ConnectMovieModule = const platform::MovieCalls* (*)(int version, const platform::MovieHost* host);
[[gnu::visibility("default")]] const platform::MovieCalls* TorvConnectMovieModule(int version,
                                                                                   const platform::MovieHost* host);
}
