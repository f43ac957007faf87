// The five tool-bar icons built into the program: ICO files of one 16x16 image, 32 bits per pixel.
#pragma once

#include <cstddef>

extern "C" const unsigned char PauseIcon[];
extern "C" const unsigned char PlayIcon[];
extern "C" const unsigned char StopIcon[];
extern "C" const unsigned char PreviousIcon[];
extern "C" const unsigned char NextIcon[];
extern const std::size_t PauseIconSize;
extern const std::size_t PlayIconSize;
extern const std::size_t StopIconSize;
extern const std::size_t PreviousIconSize;
extern const std::size_t NextIconSize;
