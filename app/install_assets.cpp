#include "install_assets.h"

#include "install_font.h"
#include "install_library.h"

int InstallAssets() {
    // The module library decides the result; without it the font is left alone.
    const int result = InstallModuleLibrary(ModuleLibraryFile, ModuleLibraryFileSize);
    if (result == InstallFailed) return result;
    InstallTextFont();
    return result;
}
