// Timers on numbered windows: each tick is dispatched as WM_TIMER with the timer's id as wParam.
#pragma once

namespace platform {

void SetTimer(int window, int id, int intervalMilliseconds);
void KillTimer(int window, int id);

}  // namespace platform
