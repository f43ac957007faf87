// The built program started on a private X server as a user starts it: with a home of its own and,
// when the tests run as root, under file permissions as a user is.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "processes.h"
#include "x_display.h"

namespace torvtest {

// How the program is started, besides on the display with its own home.
struct Launch {
    std::vector<std::string> arguments{};    // after the program's name; none starts the browser
    std::string folder{};                    // working directory; empty: the test's
    std::string soundServer{};               // PULSE_SERVER ("unix:<socket>"); empty: the test's
    std::vector<std::string> environment{};  // more "NAME=value", or "NAME" to remove one, set last
    long long addressSpace = 0;              // RLIMIT_AS in bytes; 0: no limit
};

// A directory of the test's own, mode 0700, to serve the program as its home and runtime directory.
std::string PrivateHome();

// Starts the built program with `home` as its home, data ($home/data) and runtime directory and
// the X toolkit on `display`. When the tests run as root, the program runs without the
// capabilities that let root read and write any file. Returns the process id or -1.
pid_t StartProgramOnDisplay(const XDisplay& display, const std::string& home, const Launch& launch);
// The same on `file`, with extra environment ("NAME=value").
pid_t StartProgramOnDisplay(const XDisplay& display, const std::string& file, const std::string& home,
                            const std::vector<std::string>& extraEnvironment = {});

// Whether a program started by StartProgramOnDisplay could open `path` for reading.
bool ProgramCouldRead(const std::string& path);

}  // namespace torvtest
