// A Wayland compositor for tests: weston on its headless backend, drawing with its CPU renderer into
// an output of its own, on a plain background without a panel or animations, its socket in a
// private runtime folder; what the output shows is read with weston's screenshot client.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <QImage>

namespace torvtest {

// The background the compositor shows where no window is.
inline constexpr QRgb WestonBackground = 0x204060;

struct Weston {
    Weston();
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // Ends the compositor at once, as a crash would, under whatever clients it has.
    void Kill();

    bool ready = false;
    std::string failure;
    std::string runtime;  // XDG_RUNTIME_DIR, holding the socket
    std::string socket;   // WAYLAND_DISPLAY
    pid_t process = -1;
    int width = 1024, height = 768;
};

// What a client of the compositor needs in its environment: its runtime folder and socket.
std::vector<std::string> WaylandEnvironment(const Weston& weston);

// The compositor's output as it shows it now, in RGB32; null when it could not be read.
QImage CompositorScreenshot(const Weston& weston);

}  // namespace torvtest
