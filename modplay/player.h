// The stand-alone player window: Pause, Play and Stop, a Volume and an Amplification track bar, the
// module's title in a status bar and a small scope.
#pragma once

#include <cstdint>
#include <string>

// Plays the module at path until the window is closed, then ends the process. Never returns.
[[noreturn]] void RunPlayer(const std::string& path);

// Numbered objects of the player.
inline constexpr int PlayerWindow = 0;
inline constexpr int PlayerToolBar = 0;
inline constexpr int PauseButton = 1;
inline constexpr int PlayButton = 2;
inline constexpr int StopButton = 3;
inline constexpr int VolumeTrackBar = 4;
inline constexpr int AmplificationTrackBar = 5;
inline constexpr int PlayerStatusBar = 1;
// The button icons.
inline constexpr int PauseImage = 0;
inline constexpr int PlayImage = 1;
inline constexpr int StopImage = 2;

// Refills finished buffers and follows the two track bars; everything else is left to the platform.
std::intptr_t PlayerCallback(int window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
