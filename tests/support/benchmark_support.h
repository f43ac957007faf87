// Benchmarks that weigh a measure against a floor taken in the same run: one main starts the
// platform offscreen, runs the benchmarks asked for on the command line, and keeps each one's CPU
// time per iteration (the median when repeated), for the benchmark to print as ratios. CPU time of
// one thread is compared because other work on a shared machine inflates it the least.
#pragma once

#include <map>
#include <string>

namespace torvbench {

// CPU seconds per iteration by benchmark name ("Name", or "Name/argument").
using Seconds = std::map<std::string, double>;

// Defined by each benchmark. PrepareBenchmarks runs once the platform is up, before any benchmark;
// false ends the program with exit code 1. ReportRatios runs after the last one.
bool PrepareBenchmarks();
void ReportRatios(const Seconds& seconds);

// Prints "CPU time: <measured> m ms / <floor> f ms = r x (<goal>)" when both were run and the
// floor took any time; without a goal, nothing in parentheses.
void ReportRatio(const Seconds& seconds, const std::string& measured, const std::string& floor,
                 const std::string& goal = "");

}  // namespace torvbench
