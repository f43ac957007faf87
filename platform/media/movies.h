// Numbered movies and audio clips on GStreamer.
//
// Positions and the duration are frames where the file has a frame rate (milliseconds x rate /
// 1000, rounded), otherwise milliseconds; both fit in signed 32 bits.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Start-up: turns the movie facility on when GStreamer starts and has the elements movies are
// played with. Without them, start-up goes on and every LoadMovie fails. It returns at once: the
// facility lives in a module of its own (movie_module.h), which is opened, and its check started
// on a thread of its own, when OpenMovieFacility, PrepareMovieFacility, MovieFacilityReady or
// LoadMovie first asks; MovieFacilityReady and LoadMovie wait for the check to end.
void InitMovieFacility();
// Opens the module and starts the check now, ahead of the first movie (the browser's start does,
// while the splash holds).
void OpenMovieFacility();
bool MovieFacilityReady();
// Readies the media framework ahead of the first load, which otherwise pays for it: GStreamer's
// plugins are loaded on a thread of their own, the facility's check is finished, and one muted
// player plays a tenth of a second of built-in silence. Nothing is seen or heard. It returns at
// once and goes on in the event loop; the first LoadMovie ends it wherever it has got to, and loads
// as ever. Only the first call does anything; with the facility off, nothing at all.
void PrepareMovieFacility();

// Releases any previous movie n and opens the file stopped at its start. True on success. The
// event loop runs while the file is being opened (messages keep being dispatched), and a file that
// does not become ready within a few seconds is refused.
bool LoadMovie(int n, const std::string& path);

int MovieVideoWidth(int n);   // -1 no picture (or size unknown), 0 nothing loaded
int MovieVideoHeight(int n);
int MovieDuration(int n);     // a positive count for a loaded movie, 0 when nothing is loaded
// -1 paused, 0 stopped; playing: the position, and reaching the duration stops the movie (as
// StopMovie) and gives 0.
int MoviePosition(int n);
// Stops, sets the position, and when the movie was playing it goes on playing from there; a
// paused movie stays stopped at the new position.
void SeekMovie(int n, int position);
void StopMovie(int n);    // stop and return to the start; stays loaded
void PauseMovie(int n);   // pause when playing, nothing otherwise
void ResumeMovie(int n);  // continue when paused, nothing otherwise
// Stops (back to the start), shows the picture in window `window` as a child area below the
// window's drawing surface, and starts playing.
void PlayMovie(int n, int window);
// The picture area at (x, y) of its window's client area, width x height.
void PlaceMovie(int n, int x, int y, int width, int height);
void FreeMovie(int n);  // stop and release
bool IsMovie(int n);

// The wave-out volume (left level in the low 16 bits, right in the high; 65535 full) covers all
// the process plays: WaveOutSetVolume passes it on here, every movie's sound follows at once, and a
// movie loaded later starts at it. A movie has one level for both channels, the louder one's.
void SetMoviesVolume(std::uint32_t volume);

}  // namespace platform
