// Pages inside a pack against the same pages in a folder, in the same run: a zip of 1,000 pages
// (deflated, as art packs are) and a folder of the same 1,000 files.
//
// - Showing a page: RenderPage, as the browser shows one, of the pages in turn, from the pack
//   (whose directory was read once before) and from the folder. Goal: at most 1.2x.
// - Reading the directory: ListPack of the pack, and a folder read the way a listing reads one
//   (readdir, then stat of each entry). Goal: at most 2x.
//
// Ratios are of CPU time. Run with --benchmark_repetitions=5 on a busy machine; not a test.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/install_font.h"
#include "benchmark_support.h"
#include "pack_fixtures.h"
#include "platform/sys/packs.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"

namespace {

constexpr int Pages = 1000;
constexpr int RowsPerPage = 25;

std::string g_folder;  // the folder of pages
std::string g_pack;    // the zip of the same pages
int g_rows = 0;        // where the cursor ends on a page from the folder

std::string PageName(int page) {
    char name[32];
    std::snprintf(name, sizeof name, "page%04d.ans", page);
    return name;
}

// A screen of colour art, different for every page: 25 rows of 80 cells in runs of colours.
std::string PageBytes(int page) {
    std::string bytes;
    for (int row = 0; row < RowsPerPage; ++row) {
        for (int run = 0; run < 9; ++run) {
            bytes += "\x1b[" + std::to_string(30 + (page + row + run) % 8) + ";" + std::to_string(40 + (row * 3 + run) % 8) + "m";
            for (int cell = 0; cell < 8; ++cell) bytes += static_cast<char>(0xB0 + (page + row * 7 + run + cell) % 4);
        }
        bytes += "\r\n";
    }
    return bytes + "\x1b[0m";
}

void RenderFromFolder(benchmark::State& state) {
    int page = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderPage(g_folder + "/" + PageName(page)));
        page = (page + 1) % Pages;
    }
    if (Cursor.row != g_rows) state.SkipWithError("the page did not have its rows");
}
BENCHMARK(RenderFromFolder)->Unit(benchmark::kMillisecond);

void RenderFromPack(benchmark::State& state) {
    if (!platform::ListPack(g_pack)) state.SkipWithError("the pack was not listed");
    int page = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderPage(g_pack + "/" + PageName(page)));
        page = (page + 1) % Pages;
    }
    if (Cursor.row != g_rows) state.SkipWithError("the page from the pack did not have its rows");
}
BENCHMARK(RenderFromPack)->Unit(benchmark::kMillisecond);

void ListFolder(benchmark::State& state) {
    std::size_t files = 0;
    for (auto _ : state) {
        files = 0;
        DIR* folder = ::opendir(g_folder.c_str());
        if (!folder) break;
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] == '.') continue;
            struct stat info {};
            if (::stat((g_folder + "/" + entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) ++files;
        }
        ::closedir(folder);
    }
    if (files != Pages) state.SkipWithError("the folder did not list every page");
}
BENCHMARK(ListFolder)->Unit(benchmark::kMillisecond);

void ListPackDirectory(benchmark::State& state) {
    std::size_t entries = 0;
    for (auto _ : state) {
        const auto listed = platform::ListPack(g_pack);
        entries = listed ? listed->size() : 0;
    }
    if (entries != Pages) state.SkipWithError("the pack did not list every page");
}
BENCHMARK(ListPackDirectory)->Unit(benchmark::kMillisecond);

}  // namespace

namespace torvbench {

bool PrepareBenchmarks() {
    InstallTextFont();
    const std::string root = torvtest::TemporaryDirectory();
    g_folder = root + "/pages";
    g_pack = root + "/pages.zip";
    std::filesystem::create_directory(g_folder);
    std::vector<torvtest::ZipItem> items;
    for (int page = 0; page < Pages; ++page) {
        const std::string bytes = PageBytes(page);
        torvtest::WriteFile(g_folder + "/" + PageName(page), bytes);
        items.push_back({PageName(page), bytes, false, false, false, true});
    }
    torvtest::WriteFile(g_pack, torvtest::ZipBytes(items));
    if (!RenderPage(g_folder + "/" + PageName(0))) return false;
    g_rows = Cursor.row;
    std::printf("A page: %zu bytes, cursor ending on row %d\n", items[0].data.size(), g_rows);
    return g_rows >= RowsPerPage - 1;
}

void ReportRatios(const Seconds& seconds) {
    ReportRatio(seconds, "RenderFromPack", "RenderFromFolder", "goal: at most 1.2x");
    ReportRatio(seconds, "ListPackDirectory", "ListFolder", "goal: at most 2x");
}

}  // namespace torvbench
