// Writes one small module of each format, made by the tests' own module writer, as fuzz seeds:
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
        const std::string bytes = torvtest::WriteModule(format, song);
        for (char choice : {char(index), char(index | 4)}) {  // from memory, from a file
            std::ofstream out(std::string(argv[1]) + "/" + torvtest::FormatExtension(format) + "-" +
                                  std::to_string(int(choice)),
                              std::ios::binary);
            out.put(choice);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        ++index;
    }
    return 0;
}
