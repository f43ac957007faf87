// The three modes the start-up hands control to. None of them returns: each ends the process
// through ExitProgram.
#pragma once

#include <string>

#include "textart/viewer.h"  // ShowViewer

[[noreturn]] void RunBrowser();
[[noreturn]] void RunPlayer(const std::string& path);
