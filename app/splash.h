// The splash: the program's picture in a borderless, rounded window in the middle of the screen,
// above the other windows and off the task bar, shown while start-up works and faded out after.
#pragma once

#include <cstdint>
#include <functional>

// Window 9, image 9 (the decoded picture), control 0 (its view) and timer 1 on window 9.
inline constexpr int SplashWindow = 9;
inline constexpr int SplashPicture = 9;
inline constexpr int SplashView = 0;
inline constexpr int SplashTimer = 1;

// Opacity of the splash: 255 when shown, 5 less per timer tick down to 0; -1 once the fade is over.
extern std::int32_t SplashAlpha;

// Shows the splash fully opaque; returns once it is on screen.
void ShowSplash();
// Holds the splash for half a second, fades it out and closes its window. `whileHeld` runs at the
// start of the half second, which is then waited out; it must show nothing.
void FadeOutSplash(std::function<void()> whileHeld = {});
// The window callback while the splash fades: it drives the fade and lets the splash be dragged,
// and leaves every other window alone.
std::intptr_t SplashCallback(int window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
