#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include "platform/core/messages.h"
#include "polling.h"

namespace torvtest {
namespace {

struct TemporaryRoot {
    std::filesystem::path path;
    std::vector<std::filesystem::path> elsewhere;  // PrivateDirectoryIn's
    void Remove() {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
        path.clear();
        for (const auto& directory : elsewhere) std::filesystem::remove_all(directory, error);
        elsewhere.clear();
    }
    ~TemporaryRoot() { Remove(); }
};
TemporaryRoot g_temporaryRoot;
int g_temporaryCount = 0;

}  // namespace

std::vector<RecordedBox>& RecordedBoxes() {
    static std::vector<RecordedBox> boxes;
    return boxes;
}

void ClearRecordedBoxes() { RecordedBoxes().clear(); }

std::string BuiltProgram() {
    const char* binary = std::getenv("TORV_BINARY");
    return binary ? binary : "";
}

std::string SourcePath(const std::string& relative) {
    const char* root = std::getenv("TORV_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + relative;
}

std::string TemporaryDirectory() {
    if (g_temporaryRoot.path.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvtest-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return {};
        g_temporaryRoot.path = pattern;
    }
    auto dir = g_temporaryRoot.path / std::to_string(++g_temporaryCount);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string PrivateDirectoryIn(const std::string& parent) {
    std::string pattern = parent + "/torvtest-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    g_temporaryRoot.elsewhere.push_back(pattern);
    return pattern;
}

void RemoveTemporaryDirectories() { g_temporaryRoot.Remove(); }

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ProcessResult RunProgram(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, int timeoutSeconds) {
    ProcessResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own: whatever it starts (a virtual display, a window manager) is in it,
        // and goes with it on time-out.
        setpgid(0, 0);
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        for (const auto& entry : environment) {
            if (entry.find('=') == std::string::npos)
                unsetenv(entry.c_str());
            else
                putenv(strdup(entry.c_str()));
        }
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return result;
    }
    setpgid(pid, pid);  // also here, so that it holds before the time-out whoever runs first
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    char chunk[4096];
    const auto readOutput = [&] {
        for (ssize_t got; (got = read(pipeFds[0], chunk, sizeof chunk)) > 0;) result.output.append(chunk, got);
    };
    const bool ended = PollUntil(
        [&] {
            readOutput();
            return waitpid(pid, &status, WNOHANG) == pid;
        },
        std::chrono::seconds(timeoutSeconds));
    if (!ended) {
        result.timedOut = true;
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    readOutput();
    close(pipeFds[0]);
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;  // wakes the loop to look again even when nothing else happens
    tick.start(10);
    while (!done()) {
        if (clock.elapsed() > timeoutMilliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        platform::ClearPendingEvents();
    }
    return true;
}

void PumpFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    PumpUntil([&] { return clock.elapsed() >= milliseconds; }, milliseconds + 1000);
}

int MaxDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    if (a.size() != b.size()) return 65536;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

std::string StandardErrorOf(const std::function<void()>& call) {
    std::fflush(stderr);
    char path[] = "/tmp/torv-stderr-XXXXXX";
    const int capture = mkstemp(path);
    const int saved = dup(2);
    dup2(capture, 2);
    call();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    lseek(capture, 0, SEEK_SET);
    char chunk[512];
    for (ssize_t got; (got = read(capture, chunk, sizeof chunk)) > 0;) text.append(chunk, got);
    close(capture);
    unlink(path);
    return text;
}

std::string LoggedBy(const std::string& rules, const std::function<void()>& call) {
    QLoggingCategory::setFilterRules(QString::fromStdString(rules).replace(QLatin1Char(';'), QLatin1Char('\n')));
    const std::string printed = StandardErrorOf(call);
    QLoggingCategory::setFilterRules(QString());
    return printed;
}

}  // namespace torvtest

std::ostream& operator<<(std::ostream& out, const torvtest::RecordedBox& box) {
    return out << "[" << box.title << "] " << box.text;
}
