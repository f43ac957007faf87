// RenderPage on a full 512-row page with a colour change before every character, measured in the
// same run as the floor: filling a canvas of the same size once. Target: within 2.5x the floor.
//
// Two floors are measured: the drawing layer's own fill (Box over the whole canvas, the way the
// program fills), and the toolkit's raw memory fill of the canvas, the least any page could cost.
// The ratio is taken on CPU time: both run on one thread, and CPU time is not inflated by other
// work on the machine. Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true,
// so that the page and the fill take turns and see the same load on the memory.
#include <string>

#include <QImage>

#include <benchmark/benchmark.h>

#include "app/install_font.h"
#include "benchmark_support.h"
#include "platform/draw/drawing.h"
#include "platform/draw/images.h"
#include "shell/shared_state.h"
#include "test_support.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"

namespace {

std::string g_pagePath;
std::string g_plainPagePath;

// 512 rows of 80 cells, every cell with its own colours; the rows follow by wrapping at 80.
std::string ColourfulPage() {
    std::string bytes;
    for (int cell = 0; cell < 80 * 512; ++cell) {
        const int foreground = cell % 8, background = (cell / 8) % 8;
        bytes += "\x1b[" + std::string(cell % 3 ? "1;" : "0;") + "3" + std::to_string(foreground) + ";4" +
                 std::to_string(background) + "m";
        bytes += static_cast<char>(0x21 + cell % 0xDE);
    }
    return bytes;
}

// The same 512 rows of characters in one colour: mostly the drawing, little of the interpreter.
std::string PlainPage() {
    std::string bytes;
    for (int cell = 0; cell < 80 * 512; ++cell) bytes += static_cast<char>(0x21 + cell % 0xDE);
    return bytes;
}

void RenderColourfulPage(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderPage(g_pagePath));
    }
    if (Cursor.row != 511) state.SkipWithError("the page did not end on row 511");
}
BENCHMARK(RenderColourfulPage)->Unit(benchmark::kMillisecond);

void RenderPlainPage(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderPage(g_plainPagePath));
    }
    if (Cursor.row != 511) state.SkipWithError("the page did not end on row 511");
}
BENCHMARK(RenderPlainPage)->Unit(benchmark::kMillisecond);

void FillCanvasOnce(benchmark::State& state) {
    platform::CreateImage(PageImage, ArtCanvasWidth(), ArtCanvasHeight());
    platform::ColorRef colour = 0;
    for (auto _ : state) {
        platform::StartImageDrawing(PageImage);
        platform::Box(0, 0, ArtCanvasWidth(), ArtCanvasHeight(), colour++);
        platform::StopDrawing();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FillCanvasOnce)->Unit(benchmark::kMillisecond);

void MemoryFillCanvasOnce(benchmark::State& state) {
    platform::CreateImage(PageImage, ArtCanvasWidth(), ArtCanvasHeight());
    QImage& canvas = *platform::ImagePixels(PageImage);
    std::uint32_t colour = 0;
    for (auto _ : state) {
        canvas.fill(0xFF000000u | colour++);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemoryFillCanvasOnce)->Unit(benchmark::kMillisecond);

}  // namespace

namespace torvbench {

bool PrepareBenchmarks() {
    InstallTextFont();
    g_pagePath = torvtest::TemporaryDirectory() + "/colourful.ans";
    torvtest::WriteFile(g_pagePath, ColourfulPage());
    g_plainPagePath = torvtest::TemporaryDirectory() + "/plain.ans";
    torvtest::WriteFile(g_plainPagePath, PlainPage());
    return true;
}

void ReportRatios(const Seconds& seconds) {
    for (const char* floor : {"FillCanvasOnce", "MemoryFillCanvasOnce"})
        ReportRatio(seconds, "RenderColourfulPage", floor, "target: at most 2.5x");
}

}  // namespace torvbench
