/*
 * Plays one module in a small window of its own, from building the controls to ending the process.
 * RunPlayer sets everything up in a fixed order and then stays in the event loop. Sound flows
 * apart from that loop: each finished buffer reaches PlayerCallback, which has it refilled and
 * queued again. The two sides meet in SoundPaused, which the buttons set and the refilling obeys.
 * WaveFormat must be filled before RunPlayer is called, since opening the device and sizing the
 * buffers both read it.
 */
#include "player.h"

#include <string>

#include "modplay/device_volume.h"
#include "modplay/module_library.h"
#include "modplay/sound_ring.h"
#include "platform/core/messages.h"
#include "platform/draw/images.h"
#include "platform/ui/controls.h"
#include "platform/ui/windows.h"
#include "shell/exit.h"
#include "shell/file_extension.h"
#include "shell/icons.h"
#include "shell/shared_state.h"

namespace {

void OpenPlayerWindow() {
    platform::OpenWindow(PlayerWindow, 0, 0, 197, 78, "TORVmod",
                         platform::WindowCaption | platform::WindowSystemMenu);

    platform::CreateToolBar(PlayerToolBar, PlayerWindow);
    platform::LoadImageMemory(PauseImage, PauseIcon, PauseIconSize);
    platform::LoadImageMemory(PlayImage, PlayIcon, PlayIconSize);
    platform::LoadImageMemory(StopImage, StopIcon, StopIconSize);
    platform::AddToolBarImageButton(PlayerToolBar, PauseButton, PauseImage);
    platform::AddToolBarImageButton(PlayerToolBar, PlayButton, PlayImage);
    platform::AddToolBarImageButton(PlayerToolBar, StopButton, StopImage);
    platform::AddToolBarSeparator(PlayerToolBar);
    platform::SetToolBarButtonToolTip(PlayerToolBar, PauseButton, "Pause");
    platform::SetToolBarButtonToolTip(PlayerToolBar, PlayButton, "Play");
    platform::SetToolBarButtonToolTip(PlayerToolBar, StopButton, "Stop");
    // Playback starts by itself once RunPlayer primes the ring, so Pause is the button on offer at
    // first.
    platform::DisableToolBarButton(PlayerToolBar, PlayButton, true);

    platform::TrackBar(VolumeTrackBar, PlayerWindow, 0, 26, 196, 15, 1, 8192);
    platform::SetControlToolTip(VolumeTrackBar, "Volume");
    platform::TrackBar(AmplificationTrackBar, PlayerWindow, 0, 43, 196, 15, 1, 100);
    platform::SetControlToolTip(AmplificationTrackBar, "Amplification");

    platform::CreateStatusBar(PlayerStatusBar, PlayerWindow);
    platform::AddStatusBarField(PlayerStatusBar, 197);
}

// Keeps exactly one of Pause and Play enabled.
void ShowButtons(bool playing) {
    platform::DisableToolBarButton(PlayerToolBar, PauseButton, !playing);
    platform::DisableToolBarButton(PlayerToolBar, PlayButton, playing);
}

[[noreturn]] void PlayerEventLoop() {
    for (;;) {
        const platform::Event event = platform::WaitForEvent();
        if (event.window != PlayerWindow) continue;
        if (event.kind == platform::EventKind::Close) {
            ModuleLibrary::Free(ModuleLibraryNumber);
            ExitProgram();
        }
        if (event.kind != platform::EventKind::ToolBar) continue;
        switch (event.number) {
        case PauseButton:
            ShowButtons(false);
            // Only refilling stops here; buffers already queued still play out, at most 33 of 40
            // ms, about 1.3 seconds.
            SoundPaused = 1;
            break;
        case PlayButton:
            // The flag must be cleared first, because priming does nothing while it is set.
            // Priming is needed because a drained queue sends no more completions to keep the ring
            // going.
            SoundPaused = 0;
            PrimeSoundRing(PlayerScope);
            ShowButtons(true);
            break;
        case StopButton:
            SoundPaused = 1;
            // Rewinds the decoder to order 0, row 0, so the next Play starts over, whereas after
            // Pause it continues where decoding stopped.
            ModuleLibrary::MusicSetPosition(ModuleLibraryNumber, 0, 0);
            ShowButtons(false);
            break;
        default:
            break;
        }
    }
}

}  // namespace

std::intptr_t PlayerCallback(int, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == platform::MM_WOM_DONE) {
        RefillSoundBuffer(reinterpret_cast<const platform::WaveHeader*>(lParam), PlayerScope);
        return 0;
    }
    if (message == platform::WM_NOTIFY && wParam == VolumeTrackBar) {
        SetDeviceVolume(platform::TrackBarPosition(VolumeTrackBar));
        return 0;
    }
    if (message == platform::WM_NOTIFY && wParam == AmplificationTrackBar) {
        ModuleLibrary::MusicSetAmplify(ModuleLibraryNumber, platform::TrackBarPosition(AmplificationTrackBar));
        return 0;
    }
    return platform::NotHandled;
}

void RunPlayer(const std::string& path) {
    OpenPlayerWindow();
    // Installed before the device opens, so that no buffer completion can arrive without a
    // handler.
    if (!platform::SetWindowCallback(PlayerCallback)) ExitWithMessage("Error", "No callback possible");
    OpenWaveDevice(PlayerWindow);

    if (ModuleLibrary::Init(ModuleLibraryNumber, ModuleLibraryPath(), EngineDevice, EngineRate, EngineInitFlags) == 0)
        ExitWithMessage("BassMOD Error", "Error Initializing: " + ModuleLibrary::ErrorText(ModuleLibraryNumber));
    // Looping matters here: a decode that yields 0 ends the process in RefillSoundBuffer.
    if (ModuleLibrary::MusicLoad(ModuleLibraryNumber, 0, path.c_str(), 0, 0, LoopModule) == 0)
        ExitWithMessage("BassMOD Error", "Error loading: " + ModuleLibrary::ErrorText(ModuleLibraryNumber));

    std::string name = ModuleLibrary::MusicGetName(ModuleLibraryNumber);
    if (name.empty()) name = FileNamePart(path);
    platform::SetStatusBarText(PlayerStatusBar, 0, name);

    platform::SetTrackBarPosition(VolumeTrackBar, ReadDeviceVolume());
    // The library hears of the amplification from the track bar's notification, not from here.
    platform::SetTrackBarPosition(AmplificationTrackBar, 50);

    // 176,400 bytes per second times 0.04 gives 7,056 bytes; the scope's last point, 120 * 48 + 2
    // = 5,762, fits within that.
    AllocateSoundRing(0.04f);
    // Needs the loaded module to decode from and the allocated buffers to decode into, so it comes
    // last.
    PrimeSoundRing(PlayerScope);
    PlayerEventLoop();
}
