#include "install_assets.h"

#include "install_font.h"

int InstallAssets() {
    // The module-library steps come first and decide the result; the library-install code adds
    // them here. Until then the library counts as already present.
    const int result = 1;
    InstallTextFont();
    return result;
}
