// Opening the files the program names, the same way for every room that reads them.
#pragma once

#include <string>

#include <sys/stat.h>

namespace platform {

// Opens a regular file for reading and fills `info`; -1 for anything else (a directory, a device,
// a named pipe, which is refused without waiting for a writer) or a file that cannot be opened;
// then errno says why (EISDIR for a directory, ENXIO for any other kind of file).
int OpenRegularFile(const std::string& path, struct stat& info);

// The path dlopen and open should use for a file the program names: a name without a slash is a
// file in the current directory, never a search of the system's library paths.
std::string ExactFilePath(const std::string& path);

}  // namespace platform
