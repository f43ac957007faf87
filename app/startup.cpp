#include "startup.h"

#include "command_line.h"
#include "dispatch.h"
#include "install_assets.h"
#include "install_library.h"
#include "modplay/sound_ring.h"
#include "platform/codecs/image_loader.h"
#include "platform/core/process.h"
#include "platform/media/movies.h"
#include "platform/ui/application.h"
#include "shell/exit.h"
#include "shell/shared_state.h"
#include "splash.h"

// The order matters: decoders are tried in the order they are made available, so the system
// picture decoder comes first and TIFF, then PNG, after it; the splash's JPEG needs the system
// decoder; the sound format and the installed module library and font must exist before any mode
// runs. A failed installation leaves the splash up, opaque, under its message.
void StartProgram(int argc, char** argv) {
    platform::InitPlatform(argc, argv);

    platform::UseSystemPictureDecoder();
    ShowSplash();

    platform::InitMovieFacility();

    platform::UseTiffDecoder();
    platform::UsePngDecoder();

    FillWaveFormat();

    if (InstallAssets() == InstallFailed) ExitWithMessage(AppTitle, "Unable to install BassMod, this is not good at all");
    const std::string fileName = CommandLineFileName(platform::CommandLine());
    FadeOutSplash([&fileName] { PrepareMode(fileName); });

    DispatchFile(fileName);
}
