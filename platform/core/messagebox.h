// Modal message boxes with one OK button.
#pragma once

#include <string>

namespace platform {

// Shows the box and waits for OK. The program's other windows are disabled meanwhile and window
// messages go on being dispatched (sound refills, timers).
void MessageBox(const std::string& title, const std::string& text);

}  // namespace platform
