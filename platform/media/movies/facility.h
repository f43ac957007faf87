// The movie facility: on when GStreamer starts and has the elements movies are played with. The
// check runs on a thread of its own from the first question on, so that no mode waits for it;
// the browser's warm-up gets the framework ready for its first movie while the user looks.
#pragma once

namespace movie_module {

// Starts the check, once: start-up turns the facility on, which is off until then.
void StartFacilityCheck();
// Waits for the check; true when movies can be played, false before the check was started.
bool FacilityOn();
// The warm-up: GStreamer's plugins loaded on their thread, then one muted player plays a tenth of
// a second of silence, which sets up the framework's sound output and its connection to the sound
// server. Nothing is seen or heard. It returns at once and goes on in the event loop; only the
// first call does anything, and nothing at all when the facility is off.
void StartWarmUp();
// Ends the warm-up wherever it has got to; the first load does, and finds what it has done.
void EndWarmUp();

}  // namespace movie_module
