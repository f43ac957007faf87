// The window system the toolkit starts on, chosen and tried before the toolkit starts: the toolkit
// aborts on a display it cannot open, and ends the process with code 1 when the display goes away
// under it. Here both end with a line on standard error and exit code 0.
#pragma once

#include <string>

namespace platform {

struct DisplayChoice {
    // The toolkit's platform to start on ("xcb", "wayland"); empty: the user's own QT_QPA_PLATFORM.
    std::string platform;
    // Why no display can be opened, as the user is told it; empty when one answers.
    std::string failure;
};

// X where the session offers it (DISPLAY set), since the program's window shapes, placement,
// opacity and task-bar hints are X's; Wayland alone otherwise. A platform the user chose with
// QT_QPA_PLATFORM is kept, and its display tried as well.
DisplayChoice ChooseDisplay();

// From now on a connection to the display that breaks ends the process with code 0, after one line
// on standard error.
void EndWhenTheDisplayGoes();

}  // namespace platform
