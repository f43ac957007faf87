// One step of Next through a folder of 200 text pages (the tree's selection moved, RenderPage, the
// layout, DrawPreview, and the toolkit's handling of what they asked for), against RenderPage alone
// on the same pages in the same run. Goal: a step costs at most 1.5x RenderPage.
//
// CPU time of the one thread is compared; run with --benchmark_repetitions=5 on a busy machine.
//
// Then a walk with Next through a folder of 10,000 pages, timed per thousand steps: the cost of a
// step must not grow along the folder (the tree keeps nothing of the items the walk left behind).
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "app/install_font.h"
#include "benchmark_support.h"
#include "browser/browser_events.h"
#include "browser/browser_state.h"
#include "browser/browser_window.h"
#include "platform/core/messages.h"
#include "platform/draw/images.h"
#include "platform/ui/folder_tree.h"
#include "test_support.h"
#include "textart/colors.h"
#include "textart/page_renderer.h"
#include "textart/page_renderer_testing.h"
#include "textart/text_cursor.h"

namespace {

constexpr int Pages = 200;
constexpr int LongFolderPages = 10000;
std::string g_folder;

std::string LongFolderPagePath(int page) {
    char name[32];
    std::snprintf(name, sizeof name, "/long/p%05d.ans", page);
    return g_folder + name;
}

std::string PagePath(int page) {
    char name[32];
    std::snprintf(name, sizeof name, "/p%03d.ans", page);
    return g_folder + name;
}

// 25 rows of 80 cells with a colour change every eight cells: a screenful of typical text art.
std::string Page(int page) {
    std::string bytes;
    for (int row = 0; row < 25; ++row) {
        for (int cell = 0; cell < 80; cell += 8)
            bytes += "\x1b[" + std::to_string(30 + (row + cell / 8 + page) % 8) + ";4" + std::to_string((row + page) % 8) +
                     "m" + std::string(8, static_cast<char>(0xB0 + (cell / 8) % 3));
        bytes += "\x1b[0m\r\n";
    }
    return bytes;
}

void ProcessPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    platform::ClearPendingEvents();
}

void SelectPage(int page) {
    const platform::TreeItem item = platform::FolderTreeItem(Browser::FolderTree, PagePath(page));
    platform::FolderTreeSelect(Browser::FolderTree, item);
}

void NextStep(benchmark::State& state) {
    SelectPage(0);
    int page = 0;
    for (auto _ : state) {
        if (page == Pages - 1) {
            state.PauseTiming();
            SelectPage(0);
            page = 0;
            state.ResumeTiming();
        }
        HandleToolBarButton(Browser::NextButton);
        if (state.range(0)) ProcessPendingEvents();
        ++page;
    }
    if (platform::FolderTreeText(Browser::FolderTree) != PagePath(page)) {
        std::fprintf(stderr, "selected %s, expected %s\n", platform::FolderTreeText(Browser::FolderTree).c_str(), PagePath(page).c_str());
        state.SkipWithError("Next did not walk the pages");
    }
}
// Argument 1: with the toolkit's handling of the resize and repaint that the step asks for, as the
// event loop would do next; 0: the program's own work only.
BENCHMARK(NextStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void RenderPageAlone(benchmark::State& state) {
    int page = 0;
    for (auto _ : state) {
        ResetPageState();
        benchmark::DoNotOptimize(RenderPage(PagePath(page)));
        page = (page + 1) % Pages;
    }
}
BENCHMARK(RenderPageAlone)->Unit(benchmark::kMillisecond);

// The browser frees image 0 before it renders the next page, so RenderPage makes its canvas anew
// instead of clearing it in place: this is that floor.
void RenderPageAfterFreeingTheCanvas(benchmark::State& state) {
    int page = 0;
    for (auto _ : state) {
        platform::FreeImage(PageImage);
        ResetPageState();
        benchmark::DoNotOptimize(RenderPage(PagePath(page)));
        page = (page + 1) % Pages;
    }
}
BENCHMARK(RenderPageAfterFreeingTheCanvas)->Unit(benchmark::kMillisecond);

// One walk from the first page of the long folder to its last, timed in stretches of a thousand
// steps (the thread's CPU time): the first and the last stretch's time per step, and their ratio.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void NextAlongTenThousandPages(benchmark::State& state) {
    constexpr int Stretch = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        platform::FolderTreeSelect(Browser::FolderTree, platform::FolderTreeItem(Browser::FolderTree, LongFolderPagePath(0)));
        state.ResumeTiming();
        std::vector<double> perStep;
        double start = ThreadSeconds();
        for (int step = 1; step < LongFolderPages; ++step) {
            HandleToolBarButton(Browser::NextButton);
            ProcessPendingEvents();
            if (step % Stretch == 0) {
                const double now = ThreadSeconds();
                perStep.push_back((now - start) / Stretch);
                start = now;
            }
        }
        if (platform::FolderTreeText(Browser::FolderTree) != LongFolderPagePath(LongFolderPages - 1)) {
            state.SkipWithError("Next did not walk the long folder");
            return;
        }
        state.counters["first_ms_per_step"] = perStep.front() * 1e3;
        state.counters["last_ms_per_step"] = perStep.back() * 1e3;
        state.counters["last_over_first"] = perStep.back() / perStep.front();
    }
}
BENCHMARK(NextAlongTenThousandPages)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

namespace torvbench {

bool PrepareBenchmarks() {
    InstallTextFont();
    g_folder = torvtest::TemporaryDirectory();
    for (int page = 0; page < Pages; ++page) torvtest::WriteFile(PagePath(page), Page(page));
    std::filesystem::create_directory(g_folder + "/long");
    for (int page = 0; page < LongFolderPages; ++page) torvtest::WriteFile(LongFolderPagePath(page), Page(page));

    // The browser's window on the folder, as the program makes it; the tree reads folders in the
    // background.
    if (chdir(g_folder.c_str()) != 0) return false;
    CreateBrowserWindow();
    // Listed, and sorted so that the first page has its next sibling.
    const auto listed = [] {
        const platform::TreeItem first = platform::FolderTreeItem(Browser::FolderTree, PagePath(0));
        return first != 0 && platform::FolderTreeItem(Browser::FolderTree, PagePath(Pages - 1)) != 0 &&
               platform::FolderTreeSibling(Browser::FolderTree, first, true) ==
                   platform::FolderTreeItem(Browser::FolderTree, PagePath(1));
    };
    const auto longListed = [] {
        const platform::TreeItem first = platform::FolderTreeItem(Browser::FolderTree, LongFolderPagePath(0));
        return first != 0 && platform::FolderTreeItem(Browser::FolderTree, LongFolderPagePath(LongFolderPages - 1)) != 0;
    };
    for (int wait = 0; wait < 10000 && !(listed() && longListed()); ++wait) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(1000);
    }
    if (!listed() || !longListed()) {
        std::fprintf(stderr, "the folder tree did not list the pages\n");
        return false;
    }
    return true;
}

void ReportRatios(const Seconds& seconds) {
    for (const char* step : {"NextStep/1", "NextStep/0"})
        ReportRatio(seconds, step, "RenderPageAlone", "goal: at most 1.5x");
    ReportRatio(seconds, "RenderPageAfterFreeingTheCanvas", "RenderPageAlone");
}

}  // namespace torvbench
