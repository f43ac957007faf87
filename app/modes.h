// The three modes the start-up hands control to. None of them returns: each ends the process
// through ExitProgram.
#pragma once

#include <string>

[[noreturn]] void RunBrowser();
[[noreturn]] void ShowViewer(const std::string& fileName);
[[noreturn]] void RunPlayer(const std::string& path);
