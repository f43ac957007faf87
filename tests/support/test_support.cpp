#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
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
        if (!mkdtemp(pattern.data())) return {};
        g_temporaryRoot.path = pattern;
    }
    auto dir = g_temporaryRoot.path / std::to_string(++g_temporaryCount);
    std::filesystem::create_directories(dir);
    return dir.string();
}

namespace {

constexpr const char* StartRootPrefix = "0-torvtest-";

struct StartRoot {
    std::filesystem::path parent, path;
    int lock = -1;  // held while the executable runs: the directory is in use
};
StartRoot g_startRoot;

// The directories of start folders in `parent`, oldest first: their names hold the time they were
// made and the process, which sort as numbers.
std::vector<std::pair<std::pair<long long, long long>, std::filesystem::path>> StartRootsIn(const std::filesystem::path& parent) {
    std::vector<std::pair<std::pair<long long, long long>, std::filesystem::path>> roots;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        long long made = 0, process = 0;
        if (name.rfind(StartRootPrefix, 0) == 0 &&
            std::sscanf(name.c_str() + std::strlen(StartRootPrefix), "%lld-%lld", &made, &process) == 2)
            roots.push_back({{made, process}, entry.path()});
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

// Removes this executable's start folders, and those ended executables left, from the newest back
// to the first that a running executable still holds: removing one that sorts before a running
// executable's would move that one's rows in a listing.
void RemoveStartRoots() {
    if (g_startRoot.path.empty()) return;
    auto roots = StartRootsIn(g_startRoot.parent);
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        if (it->second != g_startRoot.path) {
            const int lock = open((it->second / ".lock").c_str(), O_RDONLY | O_CLOEXEC);
            const bool held = lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) != 0;
            if (lock >= 0) close(lock);
            if (held) break;
        }
        std::error_code error;
        std::filesystem::remove_all(it->second, error);
    }
    if (g_startRoot.lock >= 0) close(g_startRoot.lock);
    g_startRoot = {};
}

}  // namespace

std::string StartFolderRoot() {
    if (!g_startRoot.path.empty()) return g_startRoot.path.string();
    for (const std::filesystem::path& parent : {std::filesystem::path("/tmp"), std::filesystem::temp_directory_path()}) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const std::string name = StartRootPrefix + std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec) + "-" +
                                 std::to_string(getpid());
        // Made under a hidden name and locked before it shows, so that no other executable's
        // clean-up takes it for one left behind.
        const std::filesystem::path hidden = parent / ("." + name), path = parent / name;
        if (mkdir(hidden.c_str(), 0755) != 0) continue;
        const int lock = open((hidden / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || flock(lock, LOCK_EX) != 0 || rename(hidden.c_str(), path.c_str()) != 0) {
            if (lock >= 0) close(lock);
            std::error_code error;
            std::filesystem::remove_all(hidden, error);
            continue;
        }
        g_startRoot = {parent, path, lock};
        return path.string();
    }
    return {};
}

std::string FreshStartFolder() {
    static int count = 0;
    const std::string root = StartFolderRoot();
    if (root.empty()) return {};
    const std::string folder = root + "/" + std::to_string(++count);
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    return error ? std::string() : folder;
}

void RemoveTemporaryDirectories() {
    RemoveStartRoots();
    g_temporaryRoot.Remove();
}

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
