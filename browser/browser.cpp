/*
 * Starts the browser step by step and ends in its event loop. The window comes first because the
 * sound device is opened on it, and finished buffers are reported to its callback.
 */
#include "browser.h"

#include "browser_events.h"
#include "browser_state.h"
#include "browser_window.h"
#include "modplay/device_volume.h"
#include "modplay/module_library.h"
#include "modplay/sound_ring.h"
#include "platform/core/messages.h"
#include "platform/ui/controls.h"
#include "shell/exit.h"
#include "shell/shared_state.h"

void RunBrowser() {
    CreateBrowserWindow();
    OpenWaveDevice(Browser::Window);
    // The path depends on LibraryDir, which the installation at start-up must have set.
    if (ModuleLibrary::Init(ModuleLibraryNumber, ModuleLibraryPath(), EngineDevice, EngineRate, EngineInitFlags) == 0)
        ExitWithMessage("BassMOD Error", "Error Initializing: " + ModuleLibrary::ErrorText(ModuleLibraryNumber));
    platform::SetTrackBarPosition(Browser::VolumeBar, ReadDeviceVolume());
    platform::SetTrackBarPosition(Browser::PositionBar, 50);
    if (!platform::SetWindowCallback(BrowserCallback)) ExitWithMessage("Error", "No callback possible");
    AllocateSoundRing(0.02f);
    // Nothing is queued until a module is opened.
    SoundPaused = 1;
    BrowserEventLoop();
}
