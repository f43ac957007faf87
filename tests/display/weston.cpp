/*
 * Runs a weston process in a private runtime folder and reads its output by starting a screenshot
 * client against the same folder and socket. The constructor polls with that screenshot function,
 * so runtime and socket must be set before the first shot. A failed start is reported through
 * ready and failure.
 */
#include "weston.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "polling.h"
#include "processes.h"
#include "test_support.h"

namespace torvtest {

namespace {

// The background colour must equal WestonBackground once its top byte is masked off, 0xff204060 to
// 0x204060, or the constructor never finds the compositor ready.
constexpr const char* Configuration =
    "[core]\n"
    "idle-time=0\n"
    "[shell]\n"
    "background-color=0xff204060\n"
    "panel-position=none\n"
    "locking=false\n"
    "animation=none\n"
    "close-animation=none\n"
    "focus-animation=none\n"
    "startup-animation=none\n";

}  // namespace

Weston::Weston() {
    runtime = TemporaryDirectory();
    chmod(runtime.c_str(), 0700);
    socket = "wayland-torv";
    WriteFile(runtime + "/weston.ini", Configuration);
    // --debug offers the screenshot protocol to clients.
    process = StartProcess({"weston", "--backend=headless-backend.so", "--use-pixman", "--width=" + std::to_string(width),
                            "--height=" + std::to_string(height), "--idle-time=0", "--socket=" + socket, "--debug",
                            "--config=" + runtime + "/weston.ini", "--log=" + runtime + "/weston.log"},
                           {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY", "DISPLAY"});
    if (process <= 0) {
        failure = "weston did not start";
        return;
    }
    // Up once its shell has drawn the background.
    ready = PollUntil([&] {
        const QImage shot = CompositorScreenshot(*this);
        // A dead process ends the polling early too, so IsRunning is asked again afterwards to
        // tell that from success.
        return !IsRunning(process) || (!shot.isNull() && (shot.pixel(width / 2, height / 2) & 0xFFFFFF) == WestonBackground);
    }) && IsRunning(process);
    if (!ready) failure = "weston showed no background; its log is " + runtime + "/weston.log";
}

Weston::~Weston() { Kill(); }

void Weston::Kill() {
    // kill with -1 would signal every process the user may signal, and with 0 the caller's own
    // group.
    if (process <= 0) return;
    kill(process, SIGKILL);
    waitpid(process, nullptr, 0);
    // Makes the destructor do nothing after an explicit Kill; the reaped number may by then belong
    // to another process.
    process = -1;
}

std::vector<std::string> WaylandEnvironment(const Weston& weston) {
    return {"XDG_RUNTIME_DIR=" + weston.runtime, "WAYLAND_DISPLAY=" + weston.socket};
}

QImage CompositorScreenshot(const Weston& weston) {
    // The client writes its picture into its working folder, under a name of the time.
    const std::string folder = TemporaryDirectory();
    const pid_t client = StartProcess({"weston-screenshooter"}, WaylandEnvironment(weston), {.folder = folder});
    if (client <= 0 || WaitForExit(client, 10) != 0) return {};
    QImage shot;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") shot = QImage(QString::fromStdString(entry.path().string()), "PNG");
        std::filesystem::remove(entry.path());
    }
    // Gives callers one pixel layout, whatever the PNG held.
    return shot.isNull() ? shot : shot.convertToFormat(QImage::Format_RGB32);
}

}  // namespace torvtest
