// The one order in which the process lets go of what it holds. Each room keeps its own numbered
// objects and signs up the procedure that frees them under its step; ReleaseAllObjects and
// EndProcess run the steps in the order below, so no room needs to know the others.
#pragma once

namespace platform {

enum class ReleaseStep {
    // ReleaseAllObjects: movies first (they hold windows' children and sound), files last.
    Movies,
    Libraries,
    Images,
    Timers,
    Controls,
    Windows,  // also their tool bars and status bars
    Fonts,
    Files,
    // EndProcess, after the objects: the sound device, then the toolkit itself.
    SoundDevice,
    Toolkit,
    Count
};

// Signs up `release` for its step (a later sign-up for the same step replaces it). Returns true,
// so that a room can sign up while its own state is set up: `const bool signedUp = ReleaseWith(...)`.
bool ReleaseWith(ReleaseStep step, void (*release)());

// Runs the steps from `first` to `last`, both included, that have a procedure.
void RunReleaseSteps(ReleaseStep first, ReleaseStep last);

}  // namespace platform
