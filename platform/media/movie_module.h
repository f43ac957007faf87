// What the program and its movie module hand each other. Movies play through GStreamer, which
// brings a few dozen libraries of its own; they live in a module of their own, opened the first
// time a movie is asked about, so that no start pays for loading them. The program's side is
// movie_loader.cpp; the module's side is movies/module.cpp, its names in a namespace of its own
// (movie_module), its body in movies/: the player (player.cpp) and the facility (facility.cpp).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/sources.h"

class QWidget;

namespace platform {

struct PackLimits;

// The module's file, and where it lies from the program's own folder once installed.
inline constexpr char MovieModuleName[] = "torvview-movies.so";
// Bumped whenever either table below changes, so that a module of another build is refused.
inline constexpr int MovieModuleVersion = 3;

// The program's own state that movies use: its windows and its one way of opening files
// (sources.h). readPackFile and openRegularFile are the older way, which openSource replaces.
struct MovieHost {
    QWidget* (*windowClientArea)(int window);
    std::optional<std::vector<std::uint8_t>> (*readPackFile)(const std::string& path, const PackLimits& limits);
    int (*openRegularFile)(const std::string& path, struct stat& info);
    Source (*openSource)(const std::string& path, SourceForm form);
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
