// Writes one small module of each format, made by the tests' own module writer, whole and cut short
// at 90%, 60% and 30% (the engine plays what libopenmpt plays of a cut module), as fuzz seeds:
// make_module_seeds <folder>. The first byte of a seed is the fuzz target's choice of path.
#include <cstdio>
#include <fstream>
#include <string>

#include "module_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_module_seeds <folder>\n");
        return 1;
    }
    const torvtest::ModuleSong song = torvtest::DemoSong("seed");
    int index = 0;
    for (torvtest::ModuleFormat format : torvtest::AllModuleFormats) {
        const std::string whole = torvtest::WriteModule(format, song);
        for (int percent : {100, 90, 60, 30}) {
            const std::string bytes = whole.substr(0, whole.size() * static_cast<std::size_t>(percent) / 100);
            for (char choice : {char(index), char(index | 4)}) {  // from memory, from a file
                std::ofstream out(std::string(argv[1]) + "/" + torvtest::FormatExtension(format) + "-" +
                                      std::to_string(percent) + "-" + std::to_string(int(choice)),
                                  std::ios::binary);
                out.put(choice);
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }
        }
        ++index;
    }
    return 0;
}
