#include "browser_events.h"

#include <cmath>

#include "browser_state.h"
#include "browser_window.h"
#include "modplay/device_volume.h"
#include "modplay/module_library.h"
#include "modplay/scope.h"
#include "modplay/sound_ring.h"
#include "open_file.h"
#include "platform/core/messages.h"
#include "platform/core/timers.h"
#include "platform/media/movies.h"
#include "platform/media/wave_out.h"
#include "platform/ui/controls.h"
#include "platform/ui/folder_tree.h"
#include "shell/exit.h"
#include "shell/shared_state.h"
#include "textart/text_cursor.h"

namespace {

// WM_COMMAND from the scope box: a double click (STN_DBLCLK) in the high word, its number low.
constexpr std::uintptr_t ScopeBoxDoubleClick = (std::uintptr_t{platform::STN_DBLCLK} << 16) | Browser::ScopeBox;

// 32 bits end to end: a picture taller than 32,767 rows scrolls that far.
std::int32_t CurrentOffset() {
    return BrowserState.ScrollAllowance != 0 ? PreviewOffset(platform::ScrollBarPosition(Browser::PreviewScrollBar)) : 0;
}

void OnPositionBar() {
    if (BrowserState.ModuleActive != 0) {
        ModuleLibrary::MusicSetAmplify(ModuleLibraryNumber, platform::TrackBarPosition(Browser::PositionBar));
    } else if (BrowserState.PositionMark == 0) {
        if (platform::MovieVideoHeight(Browser::Movie) > -1) {
            // 32-bit arithmetic; the product wraps as the machine's multiply would, never traps.
            const auto product = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(platform::TrackBarPosition(Browser::PositionBar)) *
                static_cast<std::uint32_t>(platform::MovieDuration(Browser::Movie)));
            const std::int32_t target = product / 100;
            platform::SeekMovie(Browser::Movie, target);
        }
    } else {
        // The timer's own update of the bar.
        BrowserState.PositionMark = 0;
    }
}

void OnPositionTimer() {
    if (!BrowserState.MovieActive) {
        platform::KillTimer(Browser::Window, Browser::PositionTimer);
        platform::SetControlToolTip(Browser::PositionBar, "Amplification");
        return;
    }
    const float position = static_cast<float>(platform::MoviePosition(Browser::Movie));
    BrowserState.PositionMark = position;
    if (position > 0) {
        BrowserState.PositionMark = position / static_cast<float>(platform::MovieDuration(Browser::Movie));
        platform::SetTrackBarPosition(Browser::PositionBar, static_cast<int>(std::lround(BrowserState.PositionMark * 100)));
    }
}

// Moves the tree's selection to the item before or after it under the same parent; stays at the
// ends.
void SelectSibling(bool next) {
    const platform::TreeItem item = platform::FolderTreeSelection(Browser::FolderTree);
    const platform::TreeItem other = platform::FolderTreeSibling(Browser::FolderTree, item, next);
    if (other != 0) platform::FolderTreeSelect(Browser::FolderTree, other);
    platform::FocusControl(Browser::FolderTree);
}

void Pause() {
    if (BrowserState.ModuleActive != 0 && SoundPaused == 0) {
        SoundPaused = 1;
        ModuleLibrary::MusicPause(ModuleLibraryNumber);
        platform::WaveOutReset();
    }
    if (BrowserState.MovieActive) {
        BrowserState.SavedMoviePosition = platform::MoviePosition(Browser::Movie);
        platform::PauseMovie(Browser::Movie);
    }
}

void Stop() {
    if (BrowserState.ModuleActive) {
        SoundPaused = 1;
        platform::WaveOutReset();
        ModuleLibrary::MusicFree(ModuleLibraryNumber);
        platform::SetStatusBarText(Browser::StatusBar, 0, "");
        BrowserState.ModuleActive = 0;
    }
    if (BrowserState.MovieActive) platform::StopMovie(Browser::Movie);
    // Rewound: Play starts over, not from where it was paused.
    BrowserState.SavedMoviePosition = 0;
}

void Play() {
    if (BrowserState.ModuleActive != 0 && SoundPaused != 0) {
        SoundPaused = 0;
        ModuleLibrary::MusicPlay(ModuleLibraryNumber);
        PrimeSoundRing(CurrentScope());
    } else {
        // A paused movie goes on by being opened again, and opening forgets the saved position:
        // it is kept across this one reopening when the selection is still that movie.
        const std::int32_t saved = BrowserState.SavedMoviePosition;
        const bool reopensPausedMovie = saved > 0 && SelectedFileIsLoadedMovie();
        OpenSelectedFile();
        if (reopensPausedMovie && BrowserState.MovieActive) BrowserState.SavedMoviePosition = saved;
    }
    if (!BrowserState.MovieActive) return;
    // The position is asked afresh for each test.
    if (platform::MoviePosition(Browser::Movie) == 0 && BrowserState.SavedMoviePosition > 0) {
        platform::SeekMovie(Browser::Movie, BrowserState.SavedMoviePosition);
        BrowserState.SavedMoviePosition = 0;
        platform::ResumeMovie(Browser::Movie);
    } else if (platform::MoviePosition(Browser::Movie) == 0 && platform::MovieVideoHeight(Browser::Movie) > -1) {
        platform::PlayMovie(Browser::Movie, Browser::Window);
    }
}

}  // namespace

std::int32_t PreviewOffset(int scrollPosition) {
    const std::int32_t scrollable = static_cast<std::int32_t>(Cursor.row) * Cell.height - StandardPreviewHeight;
    const float fraction = static_cast<float>(scrollPosition) / 100.0f;
    // Rounded to nearest, ties to even, as the FPU rounds by default.
    return static_cast<std::int32_t>(std::nearbyint(static_cast<float>(scrollable) * fraction));
}

std::intptr_t BrowserCallback(int, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
    case platform::MM_WOM_DONE:
        RefillSoundBuffer(reinterpret_cast<const platform::WaveHeader*>(lParam), CurrentScope());
        return 0;
    case platform::WM_MOVE:
        if (BrowserState.PreviewShown != 0) DrawPreview(BrowserState.PreviewImage, CurrentOffset());
        return 0;
    case platform::WM_COMMAND:
        if (wParam == Browser::PreviewScrollBar) {
            if (BrowserState.PreviewShown != 0)
                DrawPreview(BrowserState.PreviewImage, CurrentOffset());
            return 0;
        }
        if (wParam == ScopeBoxDoubleClick) {
            if (BrowserState.PreviewShown != 0) {
                BrowserState.PreviewShown = 0;
                LayoutBrowser(640, 480, 0);
            }
            return 0;
        }
        return platform::NotHandled;
    case platform::WM_NOTIFY:
        if (wParam == Browser::VolumeBar) {
            SetDeviceVolume(platform::TrackBarPosition(Browser::VolumeBar));
            return 0;
        }
        if (wParam == Browser::PositionBar) {
            OnPositionBar();
            return 0;
        }
        return platform::NotHandled;
    case platform::WM_TIMER:
        OnPositionTimer();
        return 0;
    default:
        return platform::NotHandled;
    }
}

void HandleToolBarButton(int button) {
    switch (button) {
    case Browser::PreviousButton:
        SelectSibling(false);
        OpenSelectedFile();
        break;
    case Browser::PlayButton: Play(); break;
    case Browser::PauseButton: Pause(); break;
    case Browser::StopButton: Stop(); break;
    case Browser::NextButton:
        SelectSibling(true);
        OpenSelectedFile();
        break;
    default: break;
    }
}

void BrowserEventLoop() {
    for (;;) {
        const platform::Event event = platform::WaitForEvent();
        switch (event.kind) {
        case platform::EventKind::Control:
            if (event.number == Browser::FolderTree && event.controlKind == platform::ControlEventKind::LeftDoubleClick)
                OpenSelectedFile();
            break;
        case platform::EventKind::Paint:
            // The window is on the screen: the media framework gets ready for the first movie
            // now, while the user looks (only the first call does anything).
            platform::PrepareMovieFacility();
            if (BrowserState.PreviewShown != 0) DrawPreview(BrowserState.PreviewImage, CurrentOffset());
            break;
        case platform::EventKind::ToolBar: HandleToolBarButton(event.number); break;
        case platform::EventKind::Close:
            // The module, the movie and the device are left to ExitProgram.
            ExitProgram();
        default: break;
        }
    }
}
