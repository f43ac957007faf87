#include "startup.h"

#include "command_line.h"
#include "dispatch.h"
#include "exit.h"
#include "install_assets.h"
#include "modplay/sound_ring.h"
#include "shared_state.h"
#include "platform/image_loader.h"
#include "platform/process.h"

// The order matters: the system picture decoder must exist before the splash picture is decoded,
// the TIFF and PNG decoders come after it so that they are tried after it, and the assets are
// installed while the splash is still fully opaque.
void StartProgram(int argc, char** argv) {
    platform::InitPlatform(argc, argv);

    platform::UseSystemPictureDecoder();

    platform::UseTiffDecoder();
    platform::UsePngDecoder();

    FillWaveFormat();

    if (InstallAssets() == 0) ExitWithMessage(AppTitle, "Unable to install BassMod, this is not good at all");

    DispatchFile(CommandLineFileName(platform::CommandLine()));
}
