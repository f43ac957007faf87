#include "startup.h"

#include "command_line.h"
#include "dispatch.h"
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

    DispatchFile(CommandLineFileName(platform::CommandLine()));
}
