/*
 * Gives tests their recorded message boxes, temporary directories, file and subprocess access,
 * event-loop pumping and output capture. Temporary directories share one root made on first use,
 * so a single removal clears them all. PumpFor builds on PumpUntil, and LoggedBy on
 * StandardErrorOf, which swaps file descriptor 2 for the length of a call. RunProgram instead
 * gives a child process its own pipe and polls it until exit or deadline.
 */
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
#include <iterator>
#include <ostream>
#include <thread>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include "platform/core/messages.h"

namespace torvtest {
namespace {

// Removal takes an error_code so that a file system error does not throw from the destructor.
// Clearing the path makes a second Remove do nothing.
struct TemporaryRoot {
    std::filesystem::path path;
    void Remove() {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
        path.clear();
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
        // mkdtemp fills in the X's in place, so pattern then holds the real name; when it fails
        // the caller gets an empty string.
        if (!mkdtemp(pattern.data())) return {};
        g_temporaryRoot.path = pattern;
    }
    // The counter is not reset, so the first two calls give subdirectories 1 and 2.
    auto dir = g_temporaryRoot.path / std::to_string(++g_temporaryCount);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void RemoveTemporaryDirectories() { g_temporaryRoot.Remove(); }

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string EngineFolderOf(const std::string& engine) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(engine), QCryptographicHash::Sha256).toHex();
    return "engine-" + digest.left(12).toStdString();
}

// The first argument is the path execv runs, with no PATH search; a failed execv shows as exit
// code 127.
ProcessResult RunProgram(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, int timeoutSeconds) {
    ProcessResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // putenv keeps the pointer it is given, so each entry is copied and stays allocated until
        // execv replaces the process.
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
    // Reads must return at once on an empty pipe so that the loop can check for exit and the
    // deadline. Draining on each pass keeps a talkative child from stalling on a full pipe.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    char chunk[4096];
    for (;;) {
        ssize_t got;
        while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, got);
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Picks up what the child wrote between the last read and its end.
    ssize_t got;
    while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, got);
    close(pipeFds[0]);
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

// The condition is tested before the clock, so one that already holds succeeds even with a
// time-out of 0.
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
    // The extra second keeps PumpUntil's own time-out from ending the wait first: 50 ms is passed
    // on as 1050.
    PumpUntil([&] { return clock.elapsed() >= milliseconds; }, milliseconds + 1000);
}

int MaxDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    // One more than the largest real difference, 32767 - (-32768) = 65535.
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
    // Descriptor 2 shared this file offset while it was redirected, so it now stands at the end of
    // the text.
    lseek(capture, 0, SEEK_SET);
    char chunk[512];
    for (ssize_t got; (got = read(capture, chunk, sizeof chunk)) > 0;) text.append(chunk, got);
    close(capture);
    unlink(path);
    return text;
}

std::string LoggedBy(const std::string& rules, const std::function<void()>& call) {
    // setFilterRules wants one rule per line: "a=true;b=false" becomes two lines.
    QLoggingCategory::setFilterRules(QString::fromStdString(rules).replace(QLatin1Char(';'), QLatin1Char('\n')));
    const std::string printed = StandardErrorOf(call);
    QLoggingCategory::setFilterRules(QString());
    return printed;
}

}  // namespace torvtest

std::ostream& operator<<(std::ostream& out, const torvtest::RecordedBox& box) {
    return out << "[" << box.title << "] " << box.text;
}
