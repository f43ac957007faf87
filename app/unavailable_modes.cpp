// Modes this build does not have yet. Each says so and ends the process; a mode's own code
// replaces its entry here when it lands.
#include "exit.h"
#include "modes.h"
#include "shared_state.h"

void RunBrowser() {
    ExitWithMessage(AppTitle, "This build has no folder browser yet. Start it with a file name.");
}
