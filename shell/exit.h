// The two ways the process ends. Every normal close and every fatal error goes through them,
// and the exit code is always 0.
#pragma once

#include <string>

// Frees the text font and its registration, then every numbered object, and ends the process.
[[noreturn]] void ExitProgram();

// A modal box with one OK button, then ExitProgram.
[[noreturn]] void ExitWithMessage(const std::string& title, const std::string& text);
