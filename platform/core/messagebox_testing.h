// What the tests ask of message boxes beyond what the program does (messagebox.h).
#pragma once

#include <functional>
#include <string>

namespace platform {

// When set, a box is handed to the hook instead of being shown, and counts as dismissed.
using MessageBoxHook = std::function<void(const std::string& title, const std::string& text)>;
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace platform
