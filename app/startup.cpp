#include "startup.h"

#include "command_line.h"
#include "dispatch.h"
#include "exit.h"
#include "install_assets.h"
#include "modplay/sound_ring.h"
#include "shared_state.h"
#include "splash.h"
#include "platform/image_loader.h"
#include "platform/process.h"

// The order matters: decoders are tried in the order they are made available, so the system
// picture decoder comes first and TIFF, then PNG, after it; the splash's JPEG needs the system
// decoder; the sound format and the installed module library and font must exist before any mode
// runs. A failed installation leaves the splash up, opaque, under its message.
void StartProgram(int argc, char** argv) {
    platform::InitPlatform(argc, argv);

    platform::UseSystemPictureDecoder();
    ShowSplash();

    platform::UseTiffDecoder();
    platform::UsePngDecoder();

    FillWaveFormat();

    if (InstallAssets() == 0) ExitWithMessage(AppTitle, "Unable to install BassMod, this is not good at all");
    FadeOutSplash();

    DispatchFile(CommandLineFileName(platform::CommandLine()));
}
