/*
 * Ends the process in one place; the message variant waits on its box first, so nothing is freed
 * while it shows.
 */
#include "exit.h"

#include "platform/core/messagebox.h"
#include "platform/core/process.h"
#include "platform/draw/fonts.h"
#include "platform/sys/libraries.h"
#include "shared_state.h"

void ExitProgram() {
    platform::FreeFont(1);
    if (platform::OpenLibrary(1, "Gdi32.dll")) {
        auto remove = reinterpret_cast<platform::RemoveFontMemResourceExFn>(
            platform::LibraryFunction(1, "RemoveFontMemResourceEx"));
        // A null pointer, from a library without this export, skips the call.
        if (remove) remove(FontResourceHandle);
        platform::CloseLibrary(1);
    }
    platform::ReleaseAllObjects();
    platform::EndProcess();
}

void ExitWithMessage(const std::string& title, const std::string& text) {
    platform::MessageBox(title, text);
    ExitProgram();
}
