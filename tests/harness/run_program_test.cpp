// RunProgram, which the program-level suites run the built program and the tools through: what it
// reports, and that a run that outlives its time-out leaves nothing behind, not even the virtual
// display a script ran a program on.
#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "polling.h"
#include "test_support.h"

namespace torvtest {
namespace {

// Whether the process has ended: gone, or a zombie that whoever adopted it has not collected yet.
bool HasEnded(pid_t process) {
    if (kill(process, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state == "Z";
}

TEST(RunProgram, ReportsTheExitCodeAndBothOutputs) {
    const ProcessResult run = RunProgram({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, "out\nerr\n");
}

TEST(RunProgram, OnTimeOutEndsTheProgramAndTheVirtualDisplayItStarted) {
    const std::string pidFile = TemporaryDirectory() + "/xvfb.pid";
    const std::string script = "Xvfb -displayfd 3 3>/dev/null -screen 0 64x64x24 -nolisten tcp >/dev/null 2>&1 & "
                               "echo $! > " + pidFile + "; sleep 600";
    const ProcessResult run = RunProgram({"/bin/sh", "-c", script}, {}, 3);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitCode, -1);
    pid_t display = 0;
    std::ifstream(pidFile) >> display;
    ASSERT_GT(display, 0) << "the script did not start Xvfb";
    EXPECT_TRUE(PollUntil([&] { return HasEnded(display); })) << "Xvfb " << display << " outlived the run";
    if (!HasEnded(display)) kill(display, SIGKILL);
}

}  // namespace
}  // namespace torvtest
