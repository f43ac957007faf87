#include "browser.h"

#include "shell/exit.h"
#include "shell/shared_state.h"

void RunBrowser() {
    ExitWithMessage(AppTitle, "This build has no folder browser yet. Start it with a file name.");
}
