// The process: the command line, directories, pauses and the end.
#pragma once

#include <string>

namespace platform {

// Keeps the program's arguments for CommandLine (InitPlatform does this first of all).
void KeepArguments(int argc, char** argv);

// The program name and each argument, wrapped in double quotes when empty or holding a space,
// joined by single spaces: the shape a Windows command line has.
std::string CommandLine();

// Frees every numbered object the platform still holds (movies, libraries, images, windows with
// their controls, tool bars, status bars, timers, fonts, files), in that order.
void ReleaseAllObjects();

// Ends the process with exit code 0, or runs the tests' hook (process_testing.h).
[[noreturn]] void EndProcess();

void SleepMilliseconds(int milliseconds);

// $XDG_DATA_HOME/torvview (default ~/.local/share/torvview), created with mode 0700 when missing;
// empty when it can neither be found nor created.
std::string SystemDirectory();
// The folder `name` in `parent`, created with mode 0700 when missing (an existing one is taken as
// it is); empty when it can be neither found nor created.
std::string PrivateFolder(const std::string& parent, const std::string& name);
std::string CurrentDirectory();

}  // namespace platform
