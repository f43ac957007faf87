// Modules in the browser: the playing, paused and no-module states through the buttons, one
// module after another, pictures beside a module, the volume, and Previous and Next.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <QImage>
#include <libopenmpt/libopenmpt.h>

#include "browser/browser_events.h"
#include "browser/browser_state.h"
#include "browser/open_file.h"
#include "browser_test_support.h"
#include "modplay/module_library.h"
#include "modplay/sound_ring.h"
#include "module_writer.h"
#include "pack_fixtures.h"
#include "platform/core/messages.h"
#include "platform/draw/images.h"
#include "platform/media/wave_out.h"
#include "platform/media/wave_out_testing.h"
#include "platform/ui/controls.h"
#include "platform/ui/folder_tree.h"
#include "platform/ui/windows.h"
#include "platform/ui/windows_testing.h"
#include "player_test_support.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"
#include "textart/page_renderer.h"
#include "textart/text_cursor.h"

namespace {

using namespace torvtest;

std::size_t Queued() { return platform::WaveOutQueue().size(); }

struct ModuleState {
    int moduleActive;
    int soundPaused;
};

::testing::AssertionResult InState(ModuleState expected) {
    if (BrowserState.ModuleActive == expected.moduleActive && SoundPaused == expected.soundPaused)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ModuleActive " << int{BrowserState.ModuleActive} << ", SoundPaused "
                                         << int{SoundPaused};
}

constexpr ModuleState NoModule{0, 1}, Playing{1, 0}, Paused{1, 1};

TEST_F(BrowserTest, ModuleGoesThroughPlayPauseAndStopAsTabled) {
    WriteInFolder("tune.mod", MelodyModuleBytes("Browser Tune"));
    StartBrowser();
    EXPECT_TRUE(InState(NoModule));
    EXPECT_EQ(Queued(), 0u) << "nothing is queued before a module is opened";

    Open(FolderPath("tune.mod"));
    EXPECT_TRUE(InState(Playing));
    EXPECT_EQ(Queued(), static_cast<std::size_t>(SoundRingSize)) << "primed";
    EXPECT_EQ(platform::StatusBarText(Browser::StatusBar, 0), "Playing: Browser Tune - Length: 0:7");
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 842) << "the standard 640 x 480 area";
    EXPECT_EQ(platform::TrackBarPosition(Browser::PositionBar), 50);
    EXPECT_TRUE(PumpUntil([] { return Queued() == static_cast<std::size_t>(SoundRingSize); }, 1000));

    HandleToolBarButton(Browser::PauseButton);
    EXPECT_TRUE(InState(Paused));
    PumpFor(100);
    EXPECT_EQ(Queued(), 0u) << "the device was reset and nothing was refilled";
    HandleToolBarButton(Browser::PauseButton);
    EXPECT_TRUE(InState(Paused)) << "Pause when paused does nothing";

    HandleToolBarButton(Browser::PlayButton);
    EXPECT_TRUE(InState(Playing));
    EXPECT_EQ(Queued(), static_cast<std::size_t>(SoundRingSize)) << "all 33 buffers queued again";
    EXPECT_TRUE(PumpUntil([] { return Queued() == static_cast<std::size_t>(SoundRingSize); }, 1000));

    HandleToolBarButton(Browser::StopButton);
    EXPECT_TRUE(InState(NoModule));
    EXPECT_EQ(platform::StatusBarText(Browser::StatusBar, 0), "");
    PumpFor(100);
    EXPECT_EQ(Queued(), 0u) << "the sound stops at once";
    HandleToolBarButton(Browser::PauseButton);
    EXPECT_TRUE(InState(NoModule));

    // Play without a module opens the selected file.
    HandleToolBarButton(Browser::PlayButton);
    EXPECT_TRUE(InState(Playing));
    EXPECT_EQ(Queued(), static_cast<std::size_t>(SoundRingSize));
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(BrowserTest, ASecondModuleTakesOverTheRingWithoutPrimingWhilePlayingAndPrimesWhilePaused) {
    WriteInFolder("one.mod", MelodyModuleBytes("One"));
    WriteInFolder("two.mod", MelodyModuleBytes("Two"));
    StartBrowser();
    Open(FolderPath("one.mod"));
    ASSERT_TRUE(PumpUntil([] { return Queued() == static_cast<std::size_t>(SoundRingSize); }, 1000));

    Open(FolderPath("two.mod"));
    EXPECT_TRUE(InState(Playing));
    EXPECT_EQ(Queued(), 0u) << "the reset handed the buffers back and nothing was primed";
    EXPECT_EQ(platform::StatusBarText(Browser::StatusBar, 0), "Playing: Two - Length: 0:7");
    EXPECT_TRUE(PumpUntil([] { return Queued() == static_cast<std::size_t>(SoundRingSize); }, 1000))
        << "the returned buffers refill the ring from the new module";

    HandleToolBarButton(Browser::PauseButton);
    PumpFor(50);
    ASSERT_EQ(Queued(), 0u);
    Open(FolderPath("one.mod"));
    EXPECT_TRUE(InState(Playing));
    EXPECT_EQ(Queued(), static_cast<std::size_t>(SoundRingSize)) << "a paused ring is primed";
}

// Frames of the module's sound: `frames` frames of `recording` from frame `first` on are the
// engine's sound from `moduleFrame` on, sample for sample within the engine's dither.
bool SoundsLike(const std::vector<std::int16_t>& recording, long first, const std::vector<std::int16_t>& module,
                long moduleFrame, long frames) {
    if (first < 0 || moduleFrame < 0 || frames <= 0 || static_cast<std::size_t>(first + frames) * 2 > recording.size() ||
        static_cast<std::size_t>(moduleFrame + frames) * 2 > module.size())
        return false;
    for (long i = 0; i < frames * 2; ++i)
        if (std::abs(recording[first * 2 + i] - module[moduleFrame * 2 + i]) > DitherSpread) return false;
    return true;
}

// Where in the module `frames` frames of `sound` from `first` on lie; -1 when they are no one
// stretch of it.
long WhereInModule(const std::vector<std::int16_t>& sound, long first, long frames,
                   const std::vector<std::int16_t>& module) {
    for (long offset = 0; static_cast<std::size_t>(offset + frames) * 2 <= module.size(); ++offset)
        if (SoundsLike(sound, first, module, offset, frames)) return offset;
    return -1;
}

// The first frame of the recording, from frame `from` on, where the module's frames from
// `moduleFrame` on were heard, `frames` of them one after another; -1 when they were not.
long HeardAt(const std::vector<std::int16_t>& recording, long from, const std::vector<std::int16_t>& module,
             long moduleFrame, long frames) {
    for (long first = from; static_cast<std::size_t>(first + frames) * 2 <= recording.size(); ++first)
        if (SoundsLike(recording, first, module, moduleFrame, frames)) return first;
    return -1;
}

TEST_F(BrowserTest, StopOrPauseThenPlayInOneBatchSoundsLikeAStraightPlay) {
    // The engine's own sound of the module, decoded before the browser takes the engine.
    constexpr long Second = 44100;
    const std::string module = WriteInFolder("tune.mod", MelodyModuleBytes("Batch Tune"));
    ASSERT_TRUE(StartEngine(module));
    const std::vector<std::int16_t> reference = EngineDecode(6 * Second);
    ASSERT_FALSE(reference.empty());
    ModuleLibrary::Free(ModuleLibraryNumber);

    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    StartBrowser();
    platform::WaveOutSetVolume(0xFFFFFFFFu);  // the sink hears the samples as decoded

    // The module frame right after the sound queued now: where a paused module goes on.
    const auto queuedEnd = [&]() -> long {
        std::vector<std::int16_t> queued;
        for (const platform::WaveHeader* header : platform::WaveOutQueue()) {
            const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
            queued.insert(queued.end(), samples, samples + header->dwBufferLength / 2);
        }
        const long frames = static_cast<long>(queued.size() / 2);
        const long at = frames > Second / 4 ? WhereInModule(queued, 0, frames, reference) : -1;
        return at < 0 ? -1 : at + frames;
    };
    const auto playASecond = [&] {
        Open(FolderPath("tune.mod"));
        PumpFor(1000);
    };
    struct Case {
        const char* name;
        std::function<void()> before;
        // Without pumping events between its steps; returns the module frame the sound goes on from.
        std::function<long()> batch;
    };
    const Case cases[] = {
        {"a straight play", [] {}, [&] {
             Open(FolderPath("tune.mod"));
             return 0L;
         }},
        {"Stop and Play", playASecond, [&] {
             HandleToolBarButton(Browser::StopButton);
             HandleToolBarButton(Browser::PlayButton);
             return 0L;
         }},
        {"Pause and Play", playASecond, [&] {
             const long goesOn = queuedEnd();
             HandleToolBarButton(Browser::PauseButton);
             HandleToolBarButton(Browser::PlayButton);
             return goesOn;
         }},
        {"Pause and the module opened again", playASecond, [&] {
             HandleToolBarButton(Browser::PauseButton);
             OpenSelectedFile();
             return 0L;
         }},
    };
    // What the sound server held at the batch plays first, and the monitor may miss the start of a
    // stream that had run dry: the comparison starts this far into the sound the batch started.
    // What the batch queued, 33 buffers of 20 ms, lies within the second that follows.
    constexpr long Lead = Second / 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const long batchFrame = static_cast<long>(recorder.Samples().size() / 2);
        const long goesOn = c.batch();
        ASSERT_GE(goesOn, 0) << "the queued sound is not the module's";
        long heardAt = -1;
        EXPECT_TRUE(PumpUntil([&] { return (heardAt = HeardAt(recorder.Samples(), batchFrame, reference, goesOn + Lead, Second)) >= 0; },
                              8000))
            << "the sink did not hear the module's next second from frame " << goesOn + Lead << " on, one frame after another";
        EXPECT_TRUE(RecordedBoxes().empty());

        HandleToolBarButton(Browser::StopButton);
        PumpFor(600);
    }
}

TEST_F(BrowserTest, AModuleThatFailsToLoadLeavesNoModuleAndPlayTriesItAgain) {
    WriteInFolder("good.mod", MelodyModuleBytes("Good"));
    WriteInFolder("bad.xm", "Extended Module: but nothing after it");
    StartBrowser();
    Open(FolderPath("good.mod"));
    ASSERT_TRUE(InState(Playing));
    Open(FolderPath("bad.xm"));
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].title, "BassMOD Error");
    EXPECT_EQ(RecordedBoxes()[0].text.rfind("Error loading: ", 0), 0u) << RecordedBoxes()[0].text;
    EXPECT_TRUE(InState(NoModule));
    PumpFor(100);
    EXPECT_EQ(Queued(), 0u);

    HandleToolBarButton(Browser::PlayButton);
    EXPECT_EQ(RecordedBoxes().size(), 2u) << "Play opens the selected file again instead of resuming";
    EXPECT_TRUE(InState(NoModule));
}

TEST_F(BrowserTest, AModuleInAPackPlaysTheSameSoundAsFromDisk) {
    constexpr long Second = 44100;
    const std::string bytes = MelodyModuleBytes("Packed Tune");
    const std::string module = WriteInFolder("tune.mod", bytes);
    // Compressed, in a folder of the pack, beside another entry read past on the way.
    WriteInFolder("art.zip", ZipBytes({{"readme.txt", "not this one", false, false, false, true},
                                       {"music/tune.mod", bytes, false, false, false, true}}));
    ASSERT_TRUE(StartEngine(module));
    const std::vector<std::int16_t> reference = EngineDecode(3 * Second);
    ASSERT_FALSE(reference.empty());
    ModuleLibrary::Free(ModuleLibraryNumber);

    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    StartBrowser();
    platform::WaveOutSetVolume(0xFFFFFFFFu);
    Open(module);
    const std::string fromDisk = platform::StatusBarText(Browser::StatusBar, 0);
    EXPECT_EQ(fromDisk, "Playing: Packed Tune - Length: 0:7");
    HandleToolBarButton(Browser::StopButton);
    PumpFor(600);

    const long batchFrame = static_cast<long>(recorder.Samples().size() / 2);
    OpenFileAt(FolderPath("art.zip/music/tune.mod"));
    EXPECT_TRUE(RecordedBoxes().empty()) << RecordedBoxes().front().text;
    EXPECT_TRUE(InState(Playing));
    EXPECT_EQ(platform::StatusBarText(Browser::StatusBar, 0), fromDisk);
    // As with a module from disk, the comparison starts a quarter second into the sound.
    long heardAt = -1;
    EXPECT_TRUE(PumpUntil([&] { return (heardAt = HeardAt(recorder.Samples(), batchFrame, reference, Second / 4, Second)) >= 0; },
                          8000))
        << "the sink did not hear the module's sound from the pack";
}

// A module the engine refuses, or an entry the pack cannot give, says what the same file on disk
// says, and the browser goes on to play the next module from the pack.
TEST_F(BrowserTest, ADamagedModuleInAPackGivesTheMessageOfTheSameFileOnDisk) {
    const std::string good = MelodyModuleBytes("Good");
    struct Case {
        const char* name;
        std::string bytes;
        bool onDisk;  // false: no such file on disk (nor entry in the pack)
        bool encrypted;
        const char* expected;
    };
    const Case cases[] = {
        {"cut.xm", "Extended Module: but nothing after it", true, false, "Error loading: Unsupported Format"},
        {"empty.mod", "", true, false, "Error loading: Unsupported Format"},
        {"absent.it", "", false, false, "Error loading: Can't Open the File"},
        {"locked.mod", good, false, true, "Error loading: Can't Open the File"},
    };
    std::vector<ZipItem> items;
    for (const Case& c : cases) {
        if (c.onDisk) WriteInFolder(c.name, c.bytes);
        if (c.onDisk || c.encrypted) items.push_back({c.name, c.bytes, false, c.encrypted});
    }
    items.push_back({"good.mod", good});
    WriteInFolder("mods.zip", ZipBytes(items));
    StartBrowser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecordedBoxes();
        OpenFileAt(FolderPath(c.name));
        ASSERT_EQ(RecordedBoxes().size(), 1u);
        const RecordedBox fromDisk = RecordedBoxes()[0];
        EXPECT_EQ(fromDisk.title, "BassMOD Error");
        EXPECT_EQ(fromDisk.text, c.expected);

        OpenFileAt(FolderPath("mods.zip/good.mod"));
        ASSERT_TRUE(InState(Playing));
        ClearRecordedBoxes();
        OpenFileAt(FolderPath(std::string("mods.zip/") + c.name));
        ASSERT_EQ(RecordedBoxes().size(), 1u);
        EXPECT_EQ(RecordedBoxes()[0], fromDisk);
        EXPECT_TRUE(InState(NoModule));
        PumpFor(50);
        EXPECT_EQ(Queued(), 0u);
    }
    ClearRecordedBoxes();
    OpenFileAt(FolderPath("mods.zip/good.mod"));
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_TRUE(InState(Playing));
    EXPECT_EQ(platform::StatusBarText(Browser::StatusBar, 0), "Playing: Good - Length: 0:7");
}

// libopenmpt's own title and whole seconds for a module's bytes.
std::string PlayingTextFromLibopenmpt(const std::string& bytes) {
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!module) return "libopenmpt refuses it";
    const char* title = openmpt_module_get_metadata(module, "title");
    const int seconds = static_cast<int>(openmpt_module_get_duration_seconds(module));
    std::string text = std::string("Playing: ") + title + " - Length: " + std::to_string(seconds / 60) + ":" +
                       std::to_string(seconds % 60);
    openmpt_free_string(title);
    openmpt_module_destroy(module);
    return text;
}

// Modules found cut short play with the title and length libopenmpt gives them.
TEST_F(BrowserTest, ModulesCutShortPlayWithTheirTitleAndLength) {
    struct Case {
        ModuleFormat format;
        double part;
    };
    const Case cases[] = {{ModuleFormat::Xm, 0.9}, {ModuleFormat::Xm, 0.6}, {ModuleFormat::Xm, 0.3},
                          {ModuleFormat::S3m, 0.3}, {ModuleFormat::Mod, 0.3}, {ModuleFormat::It, 0.3}};
    std::vector<std::string> names, expected;
    for (const Case& c : cases) {
        const std::string whole = WriteModule(c.format, DemoSong("Cut Tune"));
        const std::string bytes = whole.substr(0, static_cast<std::size_t>(static_cast<double>(whole.size()) * c.part));
        names.push_back("cut" + std::to_string(names.size()) + "." + FormatExtension(c.format));
        expected.push_back(PlayingTextFromLibopenmpt(bytes));
        ASSERT_EQ(expected.back(), "Playing: Cut Tune - Length: 0:23") << names.back();
        WriteInFolder(names.back(), bytes);
    }
    StartBrowser();
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        Open(FolderPath(names[i]));
        EXPECT_TRUE(RecordedBoxes().empty()) << RecordedBoxes().front().text;
        EXPECT_TRUE(InState(Playing));
        EXPECT_EQ(platform::StatusBarText(Browser::StatusBar, 0), expected[i]);
        // The first is primed; each later one refills the buffers the reset handed back.
        EXPECT_TRUE(PumpUntil([] { return Queued() == static_cast<std::size_t>(SoundRingSize); }, 1000))
            << "the ring is not full of the module's sound";
    }
}

TEST_F(BrowserTest, APictureOpenedWhileAModulePlaysKeepsItAndTheSmallScopeDrawsInTheToolBar) {
    WriteInFolder("untitled.mod", MelodyModuleBytes(""));
    WriteInFolder("picture.bmp", RowColouredPicture(64, 64));
    StartBrowser();
    Open(FolderPath("untitled.mod"));
    ASSERT_TRUE(InState(Playing));
    Open(FolderPath("picture.bmp"));
    EXPECT_TRUE(InState(Playing));
    EXPECT_EQ(BrowserState.PreviewShown, 1);
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 266);
    // The status bar names the module, by its own file name, though the picture is selected now.
    EXPECT_EQ(platform::StatusBarText(Browser::StatusBar, 0), "Playing: untitled.mod - Length: 0:7");

    platform::ClearWindowSurface(Browser::Window);
    ASSERT_TRUE(PumpUntil([] {
        const QImage* surface = platform::WindowSurfacePixels(Browser::Window);
        return surface->pixel(121, 2) != 0u && surface->pixel(121 + 121, 2 + 21) != 0u;
    }, 2000)) << "the small scope's box at (121, 2)";
    const QImage* surface = platform::WindowSurfacePixels(Browser::Window);
    EXPECT_EQ(surface->pixel(121 + 122, 2), 0u) << "nothing right of the small scope";
    EXPECT_EQ(surface->pixel(230, 100), 0u) << "no large scope below the picture";
}

TEST_F(BrowserTest, VolumeBarSetsBothChannels) {
    StartBrowser();
    const struct {
        int position;
        std::uint32_t level;
    } cases[] = {{1, 7}, {4096, 32767}, {8192, 65535}};
    for (const auto& c : cases) {
        platform::SetTrackBarPosition(Browser::VolumeBar, c.position);
        std::uint32_t volume = 0;
        ASSERT_TRUE(platform::WaveOutGetVolume(&volume));
        EXPECT_EQ(volume, c.level | (c.level << 16)) << c.position;
    }
}

TEST_F(BrowserTest, PreviousAndNextOpenTheNeighbourOneStepAwayAndStayAtTheFolderEnds) {
    // Pages of different lengths, so the rows of the page rendered tell which file was opened.
    const struct {
        const char* name;
        int rows;
    } pages[] = {{"a.asc", 11}, {"b.asc", 12}, {"c.asc", 13}, {"d.asc", 14}};
    for (const auto& page : pages) WriteInFolder(page.name, TextPageRows(page.rows));
    std::filesystem::create_directory(FolderPath("sub"));
    StartBrowser();
    Open(FolderPath("a.asc"));
    ASSERT_EQ(Cursor.row, 11);
    PumpFor(200);

    // From the first file on, so that a step of two siblings lands elsewhere than one; rows 0 for
    // nothing opened.
    const struct {
        int button;
        const char* selected;
        int rows;
    } steps[] = {
        {Browser::NextButton, "b.asc", 12},
        {Browser::NextButton, "c.asc", 13},
        {Browser::NextButton, "d.asc", 14},
        {Browser::NextButton, "d.asc", 14},  // the last file stays selected and is opened again
        {Browser::PreviousButton, "c.asc", 13},
        {Browser::PreviousButton, "b.asc", 12},
        {Browser::PreviousButton, "a.asc", 11},
        {Browser::PreviousButton, "sub", 0},  // before the files comes the folder, which opens nothing
        {Browser::PreviousButton, "sub", 0},  // and before it, nothing
        {Browser::NextButton, "a.asc", 11},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + (step.button == Browser::NextButton ? ", Next" : ", Previous"));
        // Forget the page shown, so that only this press can bring one.
        platform::FreeImage(PageImage);
        BrowserState.PreviewShown = 0;
        Cursor = TextCursor{};
        HandleToolBarButton(step.button);
        EXPECT_EQ(platform::FolderTreeText(Browser::FolderTree), FolderPath(step.selected));
        EXPECT_EQ(Cursor.row, step.rows) << "the rows of the page opened";
        EXPECT_EQ(BrowserState.PreviewShown, step.rows > 0 ? 1 : 0);
        EXPECT_EQ(platform::IsImage(PageImage), step.rows > 0);
    }
    EXPECT_TRUE(RecordedBoxes().empty());
}

}  // namespace
