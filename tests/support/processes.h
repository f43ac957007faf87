// Child processes of a test: started with the test's environment plus its own settings, watched,
// waited for with a time-out and ended with the test. Everything the child needs is made before
// the fork, so that starting is safe from a test with threads.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace torvtest {

// What the child sets up for itself between the fork and the program.
struct ChildSetup {
    std::string folder{};        // working directory; empty: the test's
    long long addressSpace = 0;  // RLIMIT_AS in bytes; 0: no limit
    // When started by root: without the capabilities that let root read and write any file, so
    // that file permissions hold for the program as they do for a user.
    bool withoutPermissionOverride = false;
};

// Starts a program (found on PATH unless its name has a '/') with the test's environment, each
// "NAME=value" of `environment` replacing or adding one variable, each bare "NAME" removing one. The child reads nothing, its
// output goes nowhere, and it is killed when the test ends. Returns its process id or -1.
pid_t StartProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const ChildSetup& setup = {});

// True while the process runs.
bool IsRunning(pid_t process);

// How a process ended.
struct Ending {
    int exitCode = -1;      // -1 when it did not end normally
    bool timedOut = false;  // it was still running at the time-out and has been killed
    long peakResidentKb = 0;
};
// Waits up to the time-out for the process to end; kills it then.
Ending WaitForEnd(pid_t process, int timeoutSeconds);
// WaitForEnd's exit code.
int WaitForExit(pid_t process, int timeoutSeconds);

}  // namespace torvtest
