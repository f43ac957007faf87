// The movie module's numbered movies, each a GStreamer pipeline with its picture: the body of the
// program's movies.h, whose contract these keep, handed to the program through the module's table
// (module.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace movie_module {

bool LoadMovie(int n, const std::string& path);
int MovieVideoWidth(int n);
int MovieVideoHeight(int n);
int MovieDuration(int n);
int MoviePosition(int n);
void SeekMovie(int n, int position);
void StopMovie(int n);
void PauseMovie(int n);
void ResumeMovie(int n);
void PlayMovie(int n, int window);
void PlaceMovie(int n, int x, int y, int width, int height);
void FreeMovie(int n);
bool IsMovie(int n);
void SetMoviesVolume(std::uint32_t volume);
void ReleaseAllMovies();

}  // namespace movie_module
