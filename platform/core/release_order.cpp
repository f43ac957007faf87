#include "release_order.h"

namespace platform {
namespace {

// Zero before any constructor runs, so rooms may sign up from their own static initialisers.
using ReleaseProcedure = void (*)();
constinit ReleaseProcedure g_steps[static_cast<int>(ReleaseStep::Count)] = {};

}  // namespace

bool ReleaseWith(ReleaseStep step, void (*release)()) {
    g_steps[static_cast<int>(step)] = release;
    return true;
}

void RunReleaseSteps(ReleaseStep first, ReleaseStep last) {
    for (int step = static_cast<int>(first); step <= static_cast<int>(last); ++step)
        if (g_steps[step]) g_steps[step]();
}

}  // namespace platform
