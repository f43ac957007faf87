/*
 * Runs the real browser against a private sound server for each test. SetUp prepares the
 * process-wide font, engine and state, StartBrowser then builds the window, sound device and sound
 * ring, and TearDown takes these down and returns to the earlier directory. Tests write their
 * files, call StartBrowser, then Select or Open; the free functions at the end make file contents
 * for them.
 */
#include "browser_test_support.h"

#include <unistd.h>

#include <filesystem>

#include <QBuffer>
#include <QImage>

#include "app/install_font.h"
#include "browser/browser_events.h"
#include "browser/browser_state.h"
#include "browser/browser_window.h"
#include "browser/open_file.h"
#include "modplay/device_volume.h"
#include "modplay/module_library.h"
#include "modplay/sound_ring.h"
#include "module_writer.h"
#include "platform/codecs/image_loader.h"
#include "platform/core/messages.h"
#include "platform/core/timers.h"
#include "platform/draw/fonts.h"
#include "platform/draw/fonts_testing.h"
#include "platform/media/movies.h"
#include "platform/media/wave_out.h"
#include "platform/sys/libraries.h"
#include "platform/ui/controls.h"
#include "platform/ui/folder_tree.h"
#include "platform/ui/windows.h"
#include "player_test_support.h"
#include "shell/shared_state.h"
#include "sound_server.h"
#include "test_support.h"
#include "textart/page_renderer.h"
#include "textart/page_renderer_testing.h"

namespace torvtest {

void BrowserTest::SetUp() {
    ASSERT_TRUE(UsePrivateSoundServer());
    ClearRecordedBoxes();
    platform::UseSystemPictureDecoder();
    platform::UseTiffDecoder();
    platform::UsePngDecoder();
    FillWaveFormat();
    InstallBuiltEngine();
    platform::SetGdiExportHidden("AddFontMemResourceEx", false);
    // The font outlives a single test, so it is installed again only when font 1 is missing, is
    // not the current text font, or the cell height is not the embedded font's 16.
    if (!platform::IsFont(1) || TextFont != platform::FontId(1) || Cell.height != 16) InstallTextFont();
    ASSERT_EQ(Cell.height, 16);
    BrowserState = BrowserStateFields{};
    ResetPageState();
    folder_ = TemporaryDirectory();
    // Saved before StartBrowser moves into the test's folder; TearDown goes back to it.
    previousDirectory_ = std::filesystem::current_path();
}

void BrowserTest::TearDown() {
    SoundPaused = 1;
    platform::WaveOutReset();
    // WaveOutReset posts a completion for each buffer still queued. Pumping here delivers them
    // while the window and its callback still exist.
    PumpFor(30);
    platform::KillTimer(Browser::Window, Browser::PositionTimer);
    if (platform::IsMovie(Browser::Movie)) platform::FreeMovie(Browser::Movie);
    ModuleLibrary::Free(ModuleLibraryNumber);
    platform::SetWindowCallback(nullptr);
    platform::CloseWindow(Browser::Window);
    std::filesystem::current_path(previousDirectory_);
    PumpFor(10);
}

std::string BrowserTest::WriteInFolder(const std::string& name, const std::string& bytes) {
    const std::string path = FolderPath(name);
    WriteFile(path, bytes);
    return path;
}

void BrowserTest::StartBrowser() {
    std::filesystem::current_path(folder_);
    CreateBrowserWindow();
    OpenWaveDevice(Browser::Window);
    ASSERT_NE(ModuleLibrary::Init(ModuleLibraryNumber, ModuleLibraryPath(), EngineDevice, EngineRate, EngineInitFlags), 0);
    platform::SetTrackBarPosition(Browser::VolumeBar, ReadDeviceVolume());
    platform::SetTrackBarPosition(Browser::PositionBar, 50);
    ASSERT_TRUE(platform::SetWindowCallback(BrowserCallback));
    AllocateSoundRing(0.02f);
    SoundPaused = 1;
    ClearRecordedBoxes();
}

bool BrowserTest::Select(const std::string& path) {
    platform::TreeItem item = 0;
    // The lambda stores the item as it polls, for up to 5000 ms; 0 means the tree does not list
    // the path yet.
    if (!PumpUntil([&] { return (item = platform::FolderTreeItem(Browser::FolderTree, path)) != 0; }, 5000))
        return false;
    platform::FolderTreeSelect(Browser::FolderTree, item);
    // Read back from the tree, so a selection that did not take counts as a failure.
    return platform::FolderTreeSelection(Browser::FolderTree) == item;
}

void BrowserTest::Open(const std::string& path) {
    // A failed assertion leaves only this function: nothing is opened, but the calling test runs
    // on unless it checks for fatal failures.
    ASSERT_TRUE(Select(path)) << path;
    OpenSelectedFile();
}

std::string TextPageRows(int rows) {
    std::string page;
    for (int row = 0; row < rows; ++row) page += "row " + std::to_string(row) + "\r\n";
    return page;
}

std::string RowColouredPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb(y & 255, y >> 8, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "BMP"));
    return bytes.toStdString();
}

std::string MelodyModuleBytes(const std::string& title) {
    // The title's hash goes into the file name, so different titles do not normally overwrite each
    // other's module.
    const std::string path = WriteMelodyModule("melody-" + std::to_string(std::hash<std::string>{}(title)) + ".mod", title);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
    std::fclose(file);
    return bytes;
}

}  // namespace torvtest
