/*
 * Runs one PulseAudio server with a null sink for the whole test process, started at the first
 * call that asks for it. Start forks the server, then polls until its socket accepts a connection
 * or the process ends, and leaves either an address or a failure in the static Server.
 * UsePrivateSoundServer publishes the address in the environment, so it must be called before
 * starting the programs that are to inherit it.
 */
#include "sound_server.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "polling.h"
#include "test_support.h"

namespace torvtest {
namespace {

struct Server {
    pid_t process = -1;
    std::string address;
    std::string failure;
    ~Server() {
        // Also keeps -1 from reaching kill, where it would signal every process the test may
        // signal.
        if (process <= 0) return;
        kill(process, SIGTERM);
        // Waits for the server to end, so that no zombie is left.
        waitpid(process, nullptr, 0);
    }
};

// A socket file can exist with nobody listening, so only a connection that succeeds counts. The
// address is zeroed and the copy stops one byte short, which keeps a NUL at the end of the path.
bool Accepts(const std::string& socketPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

void Start(Server& server) {
    const std::string dir = TemporaryDirectory();
    if (dir.empty()) {
        server.failure = "no temporary directory";
        return;
    }
    const std::string socketPath = dir + "/native";
    const std::string logPath = dir + "/server.log";
    // Everything the child needs is made before the fork: the child of a threaded process may only
    // call async-signal-safe functions until it executes the server.
    std::vector<std::string> environment;
    // Inherited settings are dropped rather than overridden, so that no second entry of the same
    // name remains beside those added below.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("PULSE_SERVER=", 0) != 0 && text.rfind("PULSE_RUNTIME_PATH=", 0) != 0 &&
            text.rfind("PULSE_STATE_PATH=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("PULSE_RUNTIME_PATH=" + dir);
    environment.push_back("PULSE_STATE_PATH=" + dir);
    // -n: none of the default modules (no restored stream volumes, no suspending, no corking).
    const std::vector<std::string> arguments = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
        "--log-target=stderr", "--log-level=error",
        "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath,
        "-L", std::string("module-null-sink rate=44100 channels=2 sink_name=") + NullSink};
    // The pointers refer to the strings' own buffers, so neither `arguments` nor `environment` may
    // change from here to the exec.
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // Close-on-exec applies to this descriptor only; the copies dup2 makes as 1 and 2 stay open in
    // the server.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    server.process = fork();
    if (server.process == 0) {
        // The server goes when the tests go, even when they crash.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only when the server could not be executed; the parent's poll then sees an ended
        // process and stops at once.
        _exit(127);
    }
    if (log >= 0) close(log);
    if (server.process < 0) {
        server.failure = "fork failed";
        return;
    }
    bool ended = false;
    const bool accepts = PollUntil(
        [&] {
            // An ended server also stops the poll with true, so `ended` must be checked beside
            // `accepts`.
            ended = waitpid(server.process, nullptr, WNOHANG) == server.process;
            return ended || Accepts(socketPath);
        },
        GenerousDeadline, std::chrono::milliseconds(20));
    if (accepts && !ended) {
        server.address = "unix:" + socketPath;
        return;
    }
    // The process has been collected and its id may be given to another, so the destructor must
    // not signal it. After a time-out the id is kept, and the destructor ends the server.
    if (ended) server.process = -1;
    server.failure = "pulseaudio did not start; see " + logPath;
}

}  // namespace

const std::string& PrivateSoundServer(std::string* failure) {
    static Server server;
    // The static's initializer runs Start once, even with several threads calling. A failed start
    // is kept as well: later calls return the same empty address and failure without another try.
    static const bool started = (Start(server), true);
    (void)started;
    if (failure) *failure = server.failure;
    return server.address;
}

bool UsePrivateSoundServer() {
    const std::string& address = PrivateSoundServer();
    if (address.empty()) return false;
    setenv("PULSE_SERVER", address.c_str(), 1);
    return true;
}

}  // namespace torvtest
