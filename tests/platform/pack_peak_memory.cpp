// Peak resident memory of reading hostile packs: each pack is written to a folder, then a fresh
// process of this program lists the pack and opens the entry the way the browser opens a page
// (OpenFileRead), and its peak resident size (ru_maxrss) is printed beside a harmless pack's.
// A tool run by hand, not a test: the figures depend on the allocator and the libraries.
//
//   pack_peak_memory              make the packs and measure each in a child
//   pack_peak_memory --read PACK ENTRY   (the child) list the pack and open the entry in it
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pack_fixtures.h"
#include "platform/sys/files.h"
#include "platform/sys/packs.h"
#include "test_support.h"

namespace {

using torvtest::ZipItem;

struct Case {
    const char* what;
    std::string file;  // the pack's name in the folder
    std::string entry;
    std::string (*make)();
};

ZipItem Deflated(const std::string& name, std::string data, long long declared = -1) {
    ZipItem item{name, std::move(data)};
    item.deflated = true;
    item.declaredSize = declared;
    return item;
}

const Case Cases[] = {
    {"a harmless page", "plain.zip", "page.ans", [] { return torvtest::ZipBytes({{"page.ans", std::string(4000, 'a')}}); }},
    {"100,000 entries", "many.zip", "e99999.ans", [] {
         std::vector<ZipItem> many;
         for (int i = 0; i < 100000; ++i) many.push_back({"e" + std::to_string(i) + ".ans", ""});
         return torvtest::ZipBytes(many);
     }},
    {"20 MB of zeros in bzip2 (1000 times its size)", "bomb.tar.bz2", "bomb.ans",
     [] { return torvtest::LibarchivePack("pax", "bzip2", {{"bomb.ans", std::string(20 << 20, '\0')}}); }},
    {"the same, passed over to the next entry", "passing.tar.bz2", "after.ans", [] {
         return torvtest::LibarchivePack("pax", "bzip2", {{"bomb.ans", std::string(20 << 20, '\0')}, {"after.ans", "x"}});
     }},
    {"300 MB of zeros deflated, size declared", "honest.zip", "zeros.ans",
     [] { return torvtest::ZipBytes({Deflated("zeros.ans", std::string(300 << 20, '\0'))}); }},
    {"300 MB of zeros deflated, declared 100 bytes", "liar.zip", "zeros.ans",
     [] { return torvtest::ZipBytes({Deflated("zeros.ans", std::string(300 << 20, '\0'), 100)}); }},
    {"a zip in a zip in a zip", "nest.zip", "b.zip/c.zip/deep.ans", [] {
         const std::string c = torvtest::ZipBytes({{"deep.ans", "three deep"}});
         const std::string b = torvtest::ZipBytes({{"c.zip", c}});
         return torvtest::ZipBytes({{"b.zip", b}});
     }},
};

int Read(const std::string& pack, const std::string& entry) {
    const auto listed = platform::ListPack(pack);
    const bool opened = platform::OpenFileRead(1, pack + "/" + entry);
    const long long length = opened ? platform::FileLength(1) : -1;
    platform::CloseFile(1);
    std::printf("%s|%s", listed ? std::to_string(listed->size()).c_str() : "refused",
                opened ? std::to_string(length).c_str() : "refused");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0) return Read(argv[2], argv[3]);
    const std::string folder = torvtest::TemporaryDirectory();
    std::printf("%-50s %9s %9s %10s %8s\n", "pack", "listed", "opened", "peak RSS", "time");
    for (const Case& c : Cases) {
        const std::string pack = folder + "/" + c.file;
        torvtest::WriteFile(pack, c.make());
        int out[2];
        if (::pipe(out) != 0) return 1;
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::execl("/proc/self/exe", argv[0], "--read", pack.c_str(), c.entry.c_str(), static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        ::close(out[1]);
        char text[256] = {};
        const ssize_t got = ::read(out[0], text, sizeof text - 1);
        ::close(out[0]);
        int status = 0;
        rusage usage {};
        ::wait4(child, &status, 0, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string answer = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : "?|?";
        const std::string listed = answer.substr(0, answer.find('|')), opened = answer.substr(answer.find('|') + 1);
        std::printf("%-50s %9s %9s %7.1f MB %6.2f s%s\n", c.what, listed.c_str(), opened.c_str(),
                    static_cast<double>(usage.ru_maxrss) / 1024.0, seconds,
                    WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  (the child failed)");
        std::fflush(stdout);
    }
    return 0;
}
