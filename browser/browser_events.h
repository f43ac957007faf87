// The browser's event loop, its window callback and its tool-bar buttons.
#pragma once

#include <cstdint>

// Runs until the window is closed, then ends the process. Never returns.
[[noreturn]] void BrowserEventLoop();

// Every message of window 1 passes through here first: buffer completions, the track bars, the
// scroll bar, the scope box, the position timer and window moves.
std::intptr_t BrowserCallback(int window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

void HandleToolBarButton(int button);

// Picture rows scrolled past for the scroll bar's position p (0 to 100):
// (row x height - 480) x (p / 100), in single precision, rounded to nearest.
std::int32_t PreviewOffset(int scrollPosition);
