#include "open_file.h"

#include <algorithm>
#include <vector>

#include "browser_state.h"
#include "browser_window.h"
#include "modplay/module_library.h"
#include "modplay/scope.h"
#include "modplay/sound_ring.h"
#include "platform/core/messagebox.h"
#include "platform/core/timers.h"
#include "platform/draw/drawing.h"
#include "platform/media/movies.h"
#include "platform/media/wave_out.h"
#include "platform/sys/sources.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/folder_tree.h"
#include "platform/ui/windows.h"
#include "shell/file_extension.h"
#include "shell/shared_state.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"

namespace {

constexpr int BytesPerSecond = 176400;
constexpr int PositionTimerPeriod = 1000;

// The module's own path: an untitled module is named by it, also while a picture is selected.
std::string ModulePath;

std::string ModulePlayingText() {
    return PlayingText(ModuleLibrary::MusicGetName(ModuleLibraryNumber), ModulePath,
                       ModuleLibrary::MusicGetLength(ModuleLibraryNumber, 1));
}

// Silences the ring and lets the module go; the buffers come back as completions, which find the
// ring paused.
void FreeModule() {
    SoundPaused = 1;
    platform::WaveOutReset();
    ModuleLibrary::MusicFree(ModuleLibraryNumber);
}

// The loaded movie's own path, to tell whether Play opens the same movie again.
std::string MoviePath;

// Freeing a movie stops it first. The position Pause saved was in this movie.
void FreeActiveMovie() {
    platform::FreeMovie(Browser::Movie);
    BrowserState.MovieActive = 0;
    BrowserState.SavedMoviePosition = 0;
}

// The bytes of a module read from a pack, kept until the next module is loaded: the engine gets
// them in memory, and an engine that plays from its caller's memory must still find them there.
std::vector<std::uint8_t> PackedModule;

// Loads the module at path into the engine: a file by its path, an entry of a pack from its bytes
// in memory. Failures leave their code with the engine, whose message is the same either way.
int LoadModule(const std::string& path) {
    constexpr std::uint32_t flags = LoopModule | ComputePlayLength;
    PackedModule.clear();
    PackedModule.shrink_to_fit();
    platform::Source source = platform::OpenSource(path);
    // A file, or an entry the pack cannot give: the engine cannot open the path of that either,
    // and says so as for a file it cannot open.
    if (!source || !source.inPack) {
        source = {};
        return ModuleLibrary::MusicLoad(ModuleLibraryNumber, 0, path.c_str(), 0, 0, flags);
    }
    // The engine takes a zero length in memory for a wrong parameter; an empty file is no module
    // to it. One zero byte is no module either, and gets the empty file's message.
    if (source.bytes.empty()) source.bytes.push_back(0);
    PackedModule = std::move(source.bytes);
    return ModuleLibrary::MusicLoad(ModuleLibraryNumber, 1, PackedModule.data(), 0,
                                    static_cast<std::uint32_t>(PackedModule.size()), flags);
}

void OpenModule(const std::string& path) {
    const bool wasPaused = BrowserState.ModuleActive && SoundPaused;
    if (BrowserState.ModuleActive) FreeModule();
    if (BrowserState.MovieActive) FreeActiveMovie();
    if (LoadModule(path) == 0) {
        platform::MessageBox("BassMOD Error", "Error loading: " + ModuleLibrary::ErrorText(ModuleLibraryNumber));
        BrowserState.ModuleActive = 0;
        return;
    }
    ModulePath = path;
    const std::string text = ModulePlayingText();
    SoundPaused = 0;
    if (BrowserState.ModuleActive == 0) {
        if (BrowserState.PreviewShown == 0) LayoutBrowser(640, 480, 0);
        PrimeSoundRing(CurrentScope());
        platform::SetTrackBarPosition(Browser::PositionBar, 50);
        BrowserState.ModuleActive = 1;
    } else if (wasPaused) {
        // The ring is idle and nothing else would start it.
        PrimeSoundRing(CurrentScope());
    }
    // Otherwise the reset above handed every queued buffer back as a completion; handled after
    // this returns, with the ring no longer paused, they refill it from the new module.
    platform::SetStatusBarText(Browser::StatusBar, 0, text);
    platform::RedrawWindow(Browser::Window, true);
}

void OpenMovie(const std::string& path) {
    platform::RedrawWindow(Browser::Window, true);
    if (BrowserState.ModuleActive != 0) {
        FreeModule();
        BrowserState.ModuleActive = 0;
    }
    if (BrowserState.MovieActive) FreeActiveMovie();
    // A new movie starts at its beginning, whatever was saved before.
    BrowserState.SavedMoviePosition = 0;
    if (!platform::LoadMovie(Browser::Movie, path)) {
        platform::MessageBox("Error", "Could not load movie");
        return;
    }
    MoviePath = path;
    const int videoWidth = platform::MovieVideoWidth(Browser::Movie);
    const int videoHeight = platform::MovieVideoHeight(Browser::Movie);
    if (videoHeight > 0) {
        LayoutBrowser(videoWidth, videoHeight, 0);
        platform::PlaceMovie(Browser::Movie, PreviewLeft, PreviewTop, videoWidth, videoHeight);
    } else {
        LayoutBrowser(0, 0, 0);
    }
    BrowserState.MovieActive = 1;
    BrowserState.PreviewShown = 0;
    platform::SetTimer(Browser::Window, Browser::PositionTimer, PositionTimerPeriod);
    platform::SetControlToolTip(Browser::PositionBar, "Position");
    platform::SetTrackBarPosition(Browser::PositionBar, 1);
    platform::PlayMovie(Browser::Movie, Browser::Window);
    platform::RedrawWindow(Browser::Window, false);
}

void OpenPicture(const std::string& path, const std::string& extension) {
    if (BrowserState.PreviewShown) platform::FreeImage(PageImage);
    if (BrowserState.MovieActive) FreeActiveMovie();
    BrowserState.PreviewImage = RenderPage(path);
    if (BrowserState.PreviewImage == 0) {
        platform::MessageBox("Error", "Could not load image");
        return;
    }
    BrowserState.PreviewShown = 1;

    if (IsTextArtExtension(extension)) {
        LayoutBrowser(0, 0, Cursor.row > StandardPageRows ? 1 : 0);
    } else {
        const int width = platform::ImageWidth(PageImage);
        const int height = platform::ImageHeight(PageImage);
        const int screenHeight = platform::ScreenHeight();
        if (height + ToolAndStatusBarsHeight > screenHeight) {
            // Scrolled like a text page of that many rows.
            Cursor.row = CursorValue(height / Cell.height);
            LayoutBrowser(width, screenHeight - WindowFrameAndBarsHeight, 1);
        } else {
            LayoutBrowser(width, height, 0);
        }
    }
    DrawPreview(BrowserState.PreviewImage, 0);
    // The layout emptied the status bar.
    if (BrowserState.ModuleActive)
        platform::SetStatusBarText(Browser::StatusBar, 0, ModulePlayingText());
}

}  // namespace

const ScopeLayout& CurrentScope() { return BrowserState.PreviewShown == 0 ? BrowserLargeScope : BrowserSmallScope; }

std::string PlayingText(const std::string& title, const std::string& path, std::int64_t lengthBytes) {
    const std::int64_t length = lengthBytes / BytesPerSecond;
    const std::int64_t minutes = (length - length % 60) / 60;
    const std::int64_t seconds = length % 60;
    const std::string name = title.empty() ? FileNamePart(path) : title;
    return "Playing: " + name + " - Length: " + std::to_string(minutes) + ":" + std::to_string(seconds);
}

void OpenSelectedFile() {
    if (platform::FolderTreeState(Browser::FolderTree) != 1) return;
    OpenFileAt(platform::FolderTreeText(Browser::FolderTree));
}

void OpenFileAt(const std::string& path) {
    const std::string extension = LowerCaseFileExtension(path);
    if (ListsExtension(PlayerExtensions, extension))
        OpenModule(path);
    else if (ListsExtension(MovieExtensions, extension))
        OpenMovie(path);
    else if (ListsExtension(ViewerExtensions, extension))
        OpenPicture(path, extension);
}

bool SelectedFileIsLoadedMovie() {
    return BrowserState.MovieActive && platform::FolderTreeState(Browser::FolderTree) == 1 &&
           platform::FolderTreeText(Browser::FolderTree) == MoviePath;
}

void DrawPreview(platform::ImageHandle picture, std::int32_t offset) {
    const int pictureNumber = platform::ImageNumber(picture);
    if (pictureNumber < 0) return;
    if (platform::CreateImage(Browser::PreviewSlice, platform::ImageWidth(pictureNumber),
                              platform::WindowClientHeight(Browser::Window) - 48) == 0)
        return;
    if (platform::StartImageDrawing(Browser::PreviewSlice)) {
        platform::DrawImage(pictureNumber, 0, -offset);
        platform::StopDrawing();
    }
    if (platform::StartWindowDrawing(Browser::Window)) {
        platform::DrawImage(Browser::PreviewSlice, PreviewLeft, PicturePreviewTop);
        platform::StopDrawing();
    }
    platform::FreeImage(Browser::PreviewSlice);
}
