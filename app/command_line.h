// Reading the one file name that may follow the program's name on the command line.
#pragma once

#include <string>
#include <string_view>

// Arguments are split at runs of spaces (a tab is an ordinary character); an argument that starts
// with a double quote runs to the next one, or to the end. The first argument is the program's
// own name; the second is the file name, or "" when there is none. Further arguments are ignored.
std::string CommandLineFileName(std::string_view commandLine);
