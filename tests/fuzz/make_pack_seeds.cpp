// Writes small packs of each format libarchive writes, and zips with the names and flags hostile
// packs carry, as fuzz seeds: make_pack_seeds <folder>.
#include <cstdio>
#include <fstream>
#include <string>

#include "pack_fixtures.h"

namespace {

// Builds each pack in memory and writes it under a fixed name, so a rerun replaces the earlier
// seeds. The folder must already exist, because opening a stream creates no directory.
void Put(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pack_seeds <folder>\n");
        return 1;
    }
    const std::string folder = argv[1];
    const std::vector<torvtest::PackItem> items = {
        {"page.ans", "\x1b[1;33mPAGE\x1b[0m\r\n"}, {"sub/info.diz", std::string(300, 'd')}};
    // Zip and 7zip compress within the format, so their filter is empty; the tar variants get
    // compression as an outer filter.
    Put(folder, "plain.zip", torvtest::LibarchivePack("zip", "", items));
    Put(folder, "plain.7z", torvtest::LibarchivePack("7zip", "", items));
    Put(folder, "plain.tar", torvtest::LibarchivePack("ustar", "", items));
    Put(folder, "plain.tgz", torvtest::LibarchivePack("pax", "gzip", items));
    Put(folder, "plain.tar.bz2", torvtest::LibarchivePack("pax", "bzip2", items));
    Put(folder, "plain.tar.xz", torvtest::LibarchivePack("pax", "xz", items));
    Put(folder, "plain.tar.zst", torvtest::LibarchivePack("pax", "zstd", items));
    torvtest::ZipItem deflated{"deflated.ans", std::string(2000, 'z')};
    deflated.deflated = true;
    // Byte 8E in code page 437 and C3 84 in UTF-8 are the same letter. The two dup.ans entries
    // differ in content, so a lookup by path has two candidates.
    Put(folder, "names.zip",
        torvtest::ZipBytes({{"\x8e\x52T.ANS", "dos"}, {"\xc3\x84rt.ans", "utf8", true}, {"../up.ans", "u"},
                            {"/abs.ans", "a"}, {"dup.ans", "1"}, {"dup.ans", "2"}, {"enc.ans", "e", false, true},
                            {"link.ans", "/etc/passwd", false, false, true}, deflated}));
    // The inner entry must be page.ans: the pack fuzz target appends that name to a nested pack's
    // path, giving inner.zip/page.ans.
    Put(folder, "nested.zip",
        torvtest::ZipBytes({{"inner.zip", torvtest::ZipBytes({{"page.ans", "inner page"}})}}));
    return 0;
}
