// Modal message boxes with one OK button.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Shows the box and waits for OK. The program's other windows are disabled meanwhile and window
// messages go on being dispatched (sound refills, timers).
void MessageBox(const std::string& title, const std::string& text);

// Test seam: when set, a box is handed to the hook instead of being shown, and counts as dismissed.
using MessageBoxHook = std::function<void(const std::string& title, const std::string& text)>;
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace platform
