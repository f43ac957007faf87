#include "exit.h"

#include "platform/fonts.h"
#include "platform/libraries.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "shared_state.h"

void ExitProgram() {
    platform::FreeFont(1);
    if (platform::OpenLibrary(1, "Gdi32.dll")) {
        auto remove = reinterpret_cast<platform::RemoveFontMemResourceExFn>(
            platform::LibraryFunction(1, "RemoveFontMemResourceEx"));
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
