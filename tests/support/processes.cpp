#include "processes.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;

// The test's environment with the given variables replaced or added ("NAME=value") or removed
// (a bare "NAME"), each in its turn: of two settings of one variable, the later holds.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) result.push_back(*entry);
    for (const std::string& setting : settings) {
        const bool removal = setting.find('=') == std::string::npos;
        const std::string name = removal ? setting + "=" : setting.substr(0, setting.find('=') + 1);
        std::erase_if(result, [&](const std::string& text) { return text.rfind(name, 0) == 0; });
        if (!removal) result.push_back(setting);
    }
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

pid_t StartProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const ChildSetup& setup) {
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = EnvironmentWith(environment);
    std::vector<char*> argv = Pointers(argumentTexts);
    std::vector<char*> envp = Pointers(environmentTexts);
    const bool dropOverride = setup.withoutPermissionOverride && geteuid() == 0;
    const pid_t process = fork();
    if (process != 0) return process;
    // From here only plain system calls: the child of a threaded process may make no others
    // until it executes the program.
    // End with the test, and keep off its output, which the test runner reads until every holder
    // has closed it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
    if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0) _exit(127);
    if (setup.addressSpace > 0) {
        const rlimit limit{static_cast<rlim_t>(setup.addressSpace), static_cast<rlim_t>(setup.addressSpace)};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (dropOverride) {
        // Root keeps its identity; dropped from the bounding set, the capabilities are gone from
        // the program executed next.
        prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

bool IsRunning(pid_t process) {
    // WNOWAIT leaves an ended process to be collected, with its exit code, by WaitForEnd.
    siginfo_t info{};
    return process > 0 && waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

Ending WaitForEnd(pid_t process, int timeoutSeconds) {
    Ending ending;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(process, &status, WNOHANG, &usage);
        if (done == process) break;
        if (done < 0) return ending;
        if (Clock::now() > deadline) {
            ending.timedOut = true;
            kill(process, SIGKILL);
            wait4(process, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ending.exitCode = !ending.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ending.peakResidentKb = usage.ru_maxrss;
    return ending;
}

int WaitForExit(pid_t process, int timeoutSeconds) { return WaitForEnd(process, timeoutSeconds).exitCode; }

}  // namespace torvtest
