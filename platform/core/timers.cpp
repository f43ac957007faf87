#include "timers.h"

#include <map>
#include <memory>
#include <utility>

#include <QTimer>

#include "messages.h"
#include "platform/core/release_order.h"

namespace platform {
namespace {

std::map<std::pair<int, int>, std::unique_ptr<QTimer>> g_timers;

}  // namespace

void SetTimer(int window, int id, int intervalMilliseconds) {
    auto& timer = g_timers[{window, id}];
    timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    // Each tick is timed from the end of the last one: a repeating timer keeps to its first beat
    // and, once the thread comes back late, ticks again at once, so that two steps of a fade
    // reach the screen together.
    timer->setSingleShot(true);
    QTimer* ticking = timer.get();
    QObject::connect(ticking, &QTimer::timeout, [ticking, window, id] {
        // Copied: a tick that replaces its timer destroys this function with the old one.
        const std::pair<int, int> key{window, id};
        QTimer* const self = ticking;
        DispatchMessage(key.first, WM_TIMER, static_cast<std::uintptr_t>(key.second));
        // Unless the tick killed or replaced its timer.
        const auto still = g_timers.find(key);
        if (still != g_timers.end() && still->second.get() == self) self->start();
    });
    timer->start(intervalMilliseconds);
}

void KillTimer(int window, int id) {
    auto it = g_timers.find({window, id});
    if (it == g_timers.end()) return;
    it->second->stop();
    // Deleting a timer from inside its own tick is safe only later.
    it->second.release()->deleteLater();
    g_timers.erase(it);
}

namespace {

void ReleaseAllTimers() {
    for (auto& [key, timer] : g_timers) timer->stop();
    g_timers.clear();
}

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::Timers, ReleaseAllTimers);

}  // namespace

}  // namespace platform
