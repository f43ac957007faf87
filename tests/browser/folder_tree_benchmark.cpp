// The folder tree opening a big folder, against the floor of reading the same folder in the same
// run: readdir, stat for what is a folder, the pattern match and the same natural order (the
// English collator, numbers by value, case ignored). Target: the tree within 2x its floor.
//
// The tree is measured from its making to its start folder listed and its last entry found: what
// the tree needs before it can be used. TreeIsMade times what the window's first paint waits for:
// the tree made, its start folder read in the background. The folders are made once, in a
// temporary folder, with 10,000 and 100,000 pages named like a scene collection ("page 1.ans" ...).
// Run with --benchmark_repetitions=3 on a busy machine.
#include <dirent.h>
#include <fnmatch.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <benchmark/benchmark.h>

#include "benchmark_support.h"
#include "platform/ui/controls.h"
#include "platform/ui/folder_tree.h"
#include "platform/ui/windows.h"
#include "test_support.h"

namespace {

constexpr int Window = 1;
constexpr int Tree = 2;
constexpr const char* Patterns = "*.ans;*.asc;*.nfo;*.txt;*.diz;*.png;*.xm;*.mod";

std::map<int, std::string> g_folders;  // by the number of entries

std::string PageName(int i) { return "page " + std::to_string(i) + ".ans"; }

std::string MakeFolder(int entries) {
    const std::string folder = torvtest::TemporaryDirectory() + "/pages-" + std::to_string(entries);
    std::filesystem::create_directory(folder);
    for (int i = 0; i < entries; ++i) {
        // Empty files: the tree never opens them, and a folder of 100,000 stays small on disk.
        std::FILE* file = std::fopen((folder + "/" + PageName(i)).c_str(), "wb");
        if (!file) return "";
        std::fclose(file);
    }
    return folder;
}

// The folder of the benchmark's number of pages, and its last page, which a tree that has listed
// the folder whole holds.
struct Pages {
    std::string folder, last;
};

Pages PagesOf(const benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    return {g_folders[entries], g_folders[entries] + "/" + PageName(entries - 1)};
}

// The tree on the folder, in its hidden window.
void MakeTree(const std::string& folder) {
    platform::FolderTree(Tree, Window, 0, 0, 300, 600, folder + "/" + Patterns);
}

void ExpectLastPageListed(benchmark::State& state, const Pages& pages) {
    if (platform::FolderTreeItem(Tree, pages.last) == 0) state.SkipWithError("the last page is not listed");
}

void TreeOpensFolder(benchmark::State& state) {
    const Pages pages = PagesOf(state);
    platform::OpenWindow(Window, 0, 0, 300, 600, "tree", platform::WindowHidden);
    for (auto _ : state) {
        MakeTree(pages.folder);
        ExpectLastPageListed(state, pages);
        state.PauseTiming();
        platform::FreeControl(Tree);
        state.ResumeTiming();
    }
    platform::CloseWindow(Window);
}
// The whole process's CPU time, so that work the tree hands to other threads is counted.
BENCHMARK(TreeOpensFolder)->Arg(10000)->Arg(100000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// What the window's first paint waits for: the tree made, its start folder still being read. Wall
// time, as the wait is the window's; the reading is then waited for and the tree freed, untimed.
void TreeIsMade(benchmark::State& state) {
    const Pages pages = PagesOf(state);
    platform::OpenWindow(Window, 0, 0, 300, 600, "tree", platform::WindowHidden);
    for (auto _ : state) {
        MakeTree(pages.folder);
        state.PauseTiming();
        ExpectLastPageListed(state, pages);
        platform::FreeControl(Tree);
        // The allocator puts the freed items together at its next big request, which would be
        // the next tree's: a browser's one tree has no tree freed before it.
        malloc_trim(0);
        state.ResumeTiming();
    }
    platform::CloseWindow(Window);
}
// A set number of turns: each waits untimed for the whole reading, which is most of its time.
BENCHMARK(TreeIsMade)->Arg(10000)->Arg(100000)->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);

struct Name {
    std::string bytes;
    QString shown;
    bool folder = false;
};

void FloorReadsFolder(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::string& folder = g_folders[entries];
    const std::vector<std::string> patterns = {"*.ans", "*.asc", "*.nfo", "*.txt",
                                               "*.diz", "*.png", "*.xm",  "*.mod"};
    QCollator collator{QLocale(QLocale::English)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    for (auto _ : state) {
        std::vector<Name> names;
        DIR* dir = opendir(folder.c_str());
        while (const dirent* found = readdir(dir)) {
            Name name{found->d_name, {}, false};
            if (name.bytes[0] == '.') continue;
            bool folderEntry = found->d_type == DT_DIR;
            if (found->d_type == DT_UNKNOWN || found->d_type == DT_LNK) {
                struct stat info {};
                folderEntry = stat((folder + "/" + name.bytes).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            name.folder = folderEntry;
            if (!folderEntry && std::none_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                    return fnmatch(p.c_str(), name.bytes.c_str(), FNM_CASEFOLD) == 0;
                }))
                continue;
            name.shown = QFile::decodeName(QByteArray::fromStdString(name.bytes));
            names.push_back(std::move(name));
        }
        closedir(dir);
        std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
        keys.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) keys.emplace_back(collator.sortKey(names[i].shown), i);
        std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            const Name &x = names[a.second], &y = names[b.second];
            if (x.folder != y.folder) return x.folder;
            const int order = a.first.compare(b.first);
            return order != 0 ? order < 0 : x.bytes < y.bytes;
        });
        if (keys.size() != static_cast<std::size_t>(entries)) state.SkipWithError("the folder was not read whole");
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(FloorReadsFolder)->Arg(10000)->Arg(100000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace torvbench {

bool PrepareBenchmarks() {
    for (int entries : {10000, 100000}) {
        g_folders[entries] = MakeFolder(entries);
        if (g_folders[entries].empty()) return false;
    }
    return true;
}

void ReportRatios(const Seconds& seconds) {
    for (const char* entries : {"10000", "100000"})
        ReportRatio(seconds, std::string("TreeOpensFolder/") + entries, std::string("FloorReadsFolder/") + entries,
                    "target: at most 2x");
}

}  // namespace torvbench
