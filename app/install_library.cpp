#include "install_library.h"

#include "platform/core/process.h"
#include "platform/sys/files.h"
#include "shell/shared_state.h"

int InstallModuleLibrary() {
    LibraryDir = platform::SystemDirectory();
    int result = InstallFailed;
    // Without a system directory the path would name the root of the file system; go straight to
    // the current directory instead.
    if (!LibraryDir.empty()) {
        if (platform::OpenFileRead(0, ModuleLibraryPath()))
            result = InstallFound;  // its content is not looked at
        else if (platform::WriteWholeFile(0, ModuleLibraryPath(), ModuleLibraryFile, ModuleLibraryFileSize))
            result = InstallWroteSystem;
    }
    if (result == InstallFailed) {
        if (!platform::WriteWholeFile(0, ModuleLibraryName, ModuleLibraryFile, ModuleLibraryFileSize))
            return InstallFailed;
        LibraryDir = std::string(".");
        result = InstallWroteCurrent;
    }
    platform::CloseFile(0);
    return result;
}
