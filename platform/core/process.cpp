/*
 * Keeps the command line, ends the process and finds the user's data folder. KeepArguments has to
 * run before CommandLine, which otherwise returns an empty string. EndProcess runs only the last
 * release steps, so numbered objects are freed only if ReleaseAllObjects was called before it. The
 * folder functions report failure as an empty string.
 */
#include "process.h"
#include "process_testing.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "release_order.h"

namespace platform {
namespace {

std::vector<std::string> g_arguments;
std::function<void()> g_endHook;

}  // namespace

void KeepArguments(int argc, char** argv) { g_arguments.assign(argv, argv + argc); }

std::string CommandLine() {
    std::string line;
    for (std::size_t i = 0; i < g_arguments.size(); ++i) {
        const std::string& argument = g_arguments[i];
        if (i > 0) line += ' ';
        // Arguments `view`, an empty one and `a b` give `view "" "a b"`; unquoted, the empty one
        // would vanish and the last would read as two.
        if (argument.empty() || argument.find(' ') != std::string::npos)
            line += '"' + argument + '"';
        else
            line += argument;
    }
    return line;
}

void ReleaseAllObjects() { RunReleaseSteps(ReleaseStep::Movies, ReleaseStep::Files); }

void SetProcessEndHook(std::function<void()> hook) { g_endHook = std::move(hook); }

void EndProcess() {
    if (g_endHook) {
        g_endHook();
        std::abort();  // a hook that returns is a broken test
    }
    RunReleaseSteps(ReleaseStep::SoundDevice, ReleaseStep::Toolkit);
    // _Exit does not flush stdio buffers, so output still held there would be lost without this.
    std::fflush(nullptr);
    // Static destructors of the toolkit and the sound server client have nothing left to do.
    std::_Exit(0);
}

void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string SystemDirectory() {
    std::string base;
    // A relative XDG_DATA_HOME counts as unset, and HOME decides instead.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    std::error_code error;
    // The error is left unread: if the base is still missing, the single-level mkdir in
    // PrivateFolder fails and the result is empty.
    std::filesystem::create_directories(base, error);
    return PrivateFolder(base, "torvview");
}

std::string PrivateFolder(const std::string& parent, const std::string& name) {
    const std::string dir = parent + "/" + name;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return dir;
}

std::string CurrentDirectory() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

}  // namespace platform
