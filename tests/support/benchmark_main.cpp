/*
 * Runs the selected benchmarks under an offscreen platform and prints how their CPU times compare.
 * The reporter fills a map from benchmark name to seconds while the benchmarks run, and
 * ReportRatios, supplied by the benchmark, reads it once they are over. Main fixes the order:
 * platform, preparation, runs, ratios, then release and immediate exit.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchmark_support.h"
#include "test_support.h"
#include "platform/core/messagebox.h"
#include "platform/core/messagebox_testing.h"
#include "platform/core/process.h"
#include "platform/ui/application.h"

namespace torvbench {
namespace {

// Prints as usual and keeps each benchmark's CPU time per iteration (the median when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With five repetitions, the single runs carry repetitions = 5 and are passed over, so
            // only the median aggregate is stored.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            // The adjusted time comes in the benchmark's own time unit, so this division gives
            // seconds only for benchmarks registered in milliseconds.
            if (single || median) seconds[name] = run.GetAdjustedCPUTime() / 1e3;  // ms -> s
        }
    }
    Seconds seconds;
};

}  // namespace

void ReportRatio(const Seconds& seconds, const std::string& measured, const std::string& floor,
                 const std::string& goal) {
    if (!seconds.count(measured) || !seconds.count(floor) || seconds.at(floor) <= 0) return;
    const std::string note = goal.empty() ? "" : " (" + goal + ")";
    std::printf("CPU time: %s %.3f ms / %s %.3f ms = %.2fx%s\n", measured.c_str(), seconds.at(measured) * 1e3,
                floor.c_str(), seconds.at(floor) * 1e3, seconds.at(measured) / seconds.at(floor), note.c_str());
}

}  // namespace torvbench

int main(int argc, char** argv) {
    // The final 0 keeps a value already set in the environment; this must precede the platform's
    // start.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    platform::InitPlatform(argc, argv);
    platform::SetMessageBoxHook([](const std::string& title, const std::string& text) {
        std::fprintf(stderr, "message box [%s] %s\n", title.c_str(), text.c_str());
    });
    if (!torvbench::PrepareBenchmarks()) return 1;
    torvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    torvbench::ReportRatios(reporter.seconds);
    benchmark::Shutdown();
    // End as the program does: objects released, no static tear-down of the toolkit.
    platform::ReleaseAllObjects();
    torvtest::RemoveTemporaryDirectories();
    // _Exit flushes no stdio buffers, so output still waiting would be lost without this.
    std::fflush(nullptr);
    std::_Exit(0);
}
