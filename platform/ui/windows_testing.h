// What the tests ask of windows beyond what the program does (windows.h).
#pragma once

class QImage;

namespace platform {

// The pixels of window n's drawing surface (null when there is none).
QImage* WindowSurfacePixels(int n);

}  // namespace platform
