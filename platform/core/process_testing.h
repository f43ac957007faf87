// What the tests ask of the process beyond what the program does (process.h).
#pragma once

#include <functional>

namespace platform {

// EndProcess runs the hook instead of ending the process, so that a fatal path can be observed:
// the hook throws; it must not return.
void SetProcessEndHook(std::function<void()> hook);

}  // namespace platform
