// The one way a test waits: it looks at the condition it needs, again and again, until the
// condition holds or a generous deadline passes. A test then takes as long as the program needs
// and no longer, on a quiet machine and on a busy one alike.
#pragma once

#include <chrono>
#include <functional>

namespace torvtest {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

// Long enough for a program under load on every core; a test that passes waits far less.
inline constexpr std::chrono::milliseconds GenerousDeadline = std::chrono::seconds(30);

// Looks at `holds` every `interval` until it holds or `deadline` has passed; true when it held.
// It looks at least once, and once more at the deadline, so a condition met while the last
// interval ran is not missed.
bool PollUntil(const std::function<bool()>& holds, std::chrono::milliseconds deadline = GenerousDeadline,
               std::chrono::milliseconds interval = std::chrono::milliseconds(10));

}  // namespace torvtest
