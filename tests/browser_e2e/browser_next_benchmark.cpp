// One step of Next through a folder of 200 text pages (the tree's selection moved, RenderPage, the
// layout, DrawPreview, and the toolkit's handling of what they asked for), against RenderPage alone
// on the same pages in the same run. Goal: a step costs at most 1.5x RenderPage.
//
// CPU time of the one thread is compared; run with --benchmark_repetitions=5 on a busy machine.
#include <unistd.h>

#include <cstdio>
#include <string>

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
#include "textart/text_cursor.h"

namespace {

constexpr int Pages = 200;
std::string g_folder;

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

}  // namespace

namespace torvbench {

bool PrepareBenchmarks() {
    InstallTextFont();
    g_folder = torvtest::TemporaryDirectory();
    for (int page = 0; page < Pages; ++page) torvtest::WriteFile(PagePath(page), Page(page));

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
    for (int wait = 0; wait < 10000 && !listed(); ++wait) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(1000);
    }
    if (!listed()) {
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
