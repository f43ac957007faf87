#include "command_line.h"

namespace {

// Takes the argument that starts at `pos` (after any spaces) and moves `pos` past it.
std::string NextArgument(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) return {};
    std::size_t end;
    std::string argument;
    if (line[pos] == '"') {
        end = line.find('"', pos + 1);
        if (end == std::string_view::npos) end = line.size();
        argument = line.substr(pos + 1, end - pos - 1);
        pos = end < line.size() ? end + 1 : end;
    } else {
        end = line.find(' ', pos);
        if (end == std::string_view::npos) end = line.size();
        argument = line.substr(pos, end - pos);
        pos = end;
    }
    return argument;
}

}  // namespace

std::string CommandLineFileName(std::string_view commandLine) {
    std::size_t pos = 0;
    NextArgument(commandLine, pos);  // the program's own name
    return NextArgument(commandLine, pos);
}
