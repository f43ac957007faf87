#include "install_library.h"

#include <string>

#include "platform/core/process.h"
#include "platform/sys/digest.h"
#include "platform/sys/files.h"
#include "shell/shared_state.h"

namespace {

std::string EngineFolderName(const unsigned char* engine, std::size_t size) {
    return "engine-" + platform::Sha256Hex(engine, size).substr(0, 12);
}

}  // namespace

int InstallModuleLibrary(const unsigned char* engine, std::size_t size) {
    const std::string system = platform::SystemDirectory();
    // Without a system directory, or the engine's folder in it, the path would name the root of the
    // file system; go straight to the current directory instead.
    LibraryDir = system.empty() ? std::string() : platform::PrivateFolder(system, EngineFolderName(engine, size));
    int result = InstallFailed;
    if (!LibraryDir.empty()) {
        if (platform::OpenFileRead(0, ModuleLibraryPath()))
            result = InstallFound;  // its content is not looked at
        else if (platform::WriteWholeFile(0, ModuleLibraryPath(), engine, size))
            result = InstallWroteSystem;
    }
    if (result == InstallFailed) {
        if (!platform::WriteWholeFile(0, ModuleLibraryName, engine, size)) return InstallFailed;
        LibraryDir = std::string(".");
        result = InstallWroteCurrent;
    }
    platform::CloseFile(0);
    return result;
}
