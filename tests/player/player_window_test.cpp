// The player window in this process, on the offscreen toolkit with the real engine and sound device:
// its controls, the buttons through Pause, Play and Stop, the track bars, and the fatal start-ups.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QObject>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include "modplay/module_library.h"
#include "modplay/player.h"
#include "modplay/sound_ring.h"
#include "platform/codecs/image_loader.h"
#include "platform/core/messages.h"
#include "platform/media/wave_out.h"
#include "platform/media/wave_out_testing.h"
#include "platform/sys/libraries.h"
#include "platform/ui/controls.h"
#include "platform/ui/controls_testing.h"
#include "platform/ui/windows.h"
#include "platform/ui/windows_testing.h"
#include "player_test_support.h"
#include "shell/shared_state.h"
#include "sound_server.h"
#include "test_support.h"

namespace {

using namespace torvtest;

// Looks through the toolkit's own top-level widgets, not the PlayerWindow handle, and skips hidden
// ones. The result is null before the window is shown and again once it has closed.
QWidget* PlayerTopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == "TORVmod" && widget->isVisible()) return widget;
    return nullptr;
}

// The loudest sample of both channels in one queued buffer. The length is in bytes, hence the
// division by 2 for 16-bit samples; widening to int lets -32768 give 32768.
int Peak(const platform::WaveHeader* header) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
    int peak = 0;
    for (std::uint32_t i = 0; i < header->dwBufferLength / 2; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
}

// Runs steps one after another from the player's own event loop: each after its delay, or once its
// condition holds (or its time is up). The steps die with the test, so none runs into a later test.
class Script {
public:
    // Only queues the step; nothing runs before Start. The actions capture the test's locals by
    // reference, so those must outlive the event loop that runs the steps.
    void Then(int delayMilliseconds, std::function<void()> action) {
        steps_.push_back({nullptr, delayMilliseconds, std::move(action)});
    }
    // The action also runs when the time is up with the condition still false, so an action that
    // depends on the condition must check it again itself.
    void When(std::function<bool()> condition, int timeoutMilliseconds, std::function<void()> action) {
        steps_.push_back({std::move(condition), timeoutMilliseconds, std::move(action)});
    }
    void Start() { Next(0); }

private:
    // An empty condition marks a plain delay. The milliseconds are then the wait before the
    // action; otherwise they are the longest time to keep polling.
    struct Step {
        std::function<bool()> condition;
        int milliseconds;
        std::function<void()> action;
    };
    static constexpr int PollInterval = 20;

    // The timer for a step is set only after the action before it has returned, so each delay
    // counts from there and two steps never wait at once. Past the last step the chain simply
    // ends.
    void Next(std::size_t i) {
        if (i >= steps_.size()) return;
        if (steps_[i].condition) return Poll(i, 0);
        QTimer::singleShot(steps_[i].milliseconds, &context_, [this, i] { Run(i); });
    }
    // The first look at the condition comes after one interval, not at once. With a limit of 6000
    // the last look has waited = 5980, since 5980 + 20 is no longer below 6000, and the action
    // then runs whatever the condition says.
    void Poll(std::size_t i, int waited) {
        QTimer::singleShot(PollInterval, &context_, [this, i, waited] {
            if (!steps_[i].condition() && waited + PollInterval < steps_[i].milliseconds)
                return Poll(i, waited + PollInterval);
            Run(i);
        });
    }
    // A failed ASSERT inside an action returns from that action alone. The next step is still
    // scheduled, so the last one still gets to close the window and let RunPlayer end.
    void Run(std::size_t i) {
        steps_[i].action();
        Next(i + 1);
    }
    // The receiver of every timer above: destroying it cancels those still pending, which would
    // otherwise call into a Script that is gone.
    QObject context_;
    std::vector<Step> steps_;
};

class PlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsePrivateSoundServer());
        ClearRecordedBoxes();
        platform::UseSystemPictureDecoder();  // the icons are ICO files
        FillWaveFormat();
        SoundPaused = 0;
        InstallBuiltEngine();
    }
    // SoundPaused is set before the reset so that buffers coming back from the device are ignored,
    // as they are while the player is paused. The short pump lets pending events run out before
    // the next test.
    void TearDown() override {
        SoundPaused = 1;
        platform::WaveOutReset();
        PumpFor(20);
    }
};

// The steps are queued first, then RunPlayer blocks in the player's event loop, where they fire.
// The last step closes the window, which makes RunPlayer end by throwing ProcessEnded.
TEST_F(PlayerWindowTest, PlaysAndFollowsItsButtonsAndTrackBarsUntilClosed) {
    const std::string module = WriteMelodyModule("window.mod", "Window Tune");
    // The module's first blocks, as the engine decodes them from the start.
    ASSERT_TRUE(StartEngine(module));
    // Six buffers of 1764 frames, 40 ms each at 44,100 frames a second. Interleaved stereo makes
    // that 6 * 1764 * 2 = 21,168 samples.
    const std::vector<std::int16_t> firstBlocks = EngineDecode(6 * 1764);
    // The engine was opened here only for the reference sound; it is freed so that the player
    // starts from its own load of it.
    ModuleLibrary::Free(ModuleLibraryNumber);

    Script script;
    QImage scopeAtPause;
    // This delay starts before RunPlayer is called, so it also has to cover the player's start-up.
    script.Then(500, [&] {
        QWidget* window = PlayerTopLevel();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(platform::WindowTitle(PlayerWindow), "TORVmod");
        EXPECT_EQ(platform::WindowClientWidth(PlayerWindow), 197);
        EXPECT_EQ(platform::WindowClientHeight(PlayerWindow), 78);
        EXPECT_EQ(platform::WindowX(PlayerWindow), 0);
        EXPECT_EQ(platform::WindowY(PlayerWindow), 0);

        // Three buttons with their tips, then a separator; Play is off while playing.
        QToolBar* bar = window->findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        const QList<QAction*> actions = bar->actions();
        ASSERT_EQ(actions.size(), 4);
        EXPECT_EQ(actions[0]->toolTip(), "Pause");
        EXPECT_EQ(actions[1]->toolTip(), "Play");
        EXPECT_EQ(actions[2]->toolTip(), "Stop");
        EXPECT_TRUE(actions[3]->isSeparator());
        for (QAction* button : {actions[0], actions[1], actions[2]}) EXPECT_FALSE(button->icon().isNull());
        EXPECT_FALSE(platform::ToolBarButtonDisabled(PlayerToolBar, PauseButton));
        EXPECT_TRUE(platform::ToolBarButtonDisabled(PlayerToolBar, PlayButton));
        EXPECT_FALSE(platform::ToolBarButtonDisabled(PlayerToolBar, StopButton));

        struct Bar {
            const char* tip;
            QRect geometry;
            int minimum, maximum, position;
        };
        // The device starts at full volume, 65,535, which reads as position 8191.
        const Bar bars[] = {{"Volume", {0, 26, 196, 15}, 1, 8192, 8191}, {"Amplification", {0, 43, 196, 15}, 1, 100, 50}};
        const QList<QSlider*> sliders = window->findChildren<QSlider*>();
        ASSERT_EQ(sliders.size(), 2);
        for (const Bar& expected : bars) {
            // Matched by tool tip, so the order in which the toolkit lists the sliders does not
            // matter.
            auto it = std::find_if(sliders.begin(), sliders.end(), [&](QSlider* s) { return s->toolTip() == expected.tip; });
            ASSERT_NE(it, sliders.end()) << expected.tip;
            EXPECT_EQ((*it)->geometry(), expected.geometry) << expected.tip;
            EXPECT_EQ((*it)->minimum(), expected.minimum) << expected.tip;
            EXPECT_EQ((*it)->maximum(), expected.maximum) << expected.tip;
            EXPECT_EQ((*it)->value(), expected.position) << expected.tip;
        }
        EXPECT_EQ(platform::StatusBarText(PlayerStatusBar, 0), "Window Tune");
        EXPECT_EQ(SoundPaused, 0);
        EXPECT_GE(platform::WaveOutQueue().size(), 30u) << "the ring is primed and kept full";

        platform::ClickToolBarButton(PlayerToolBar, PauseButton);
    });
    script.Then(100, [&] {
        EXPECT_EQ(SoundPaused, 1);
        EXPECT_TRUE(platform::ToolBarButtonDisabled(PlayerToolBar, PauseButton));
        EXPECT_FALSE(platform::ToolBarButtonDisabled(PlayerToolBar, PlayButton));
        // A deep copy, because the surface is painted on again once the sound resumes.
        scopeAtPause = platform::WindowSurfacePixels(PlayerWindow)->copy();
    });
    const auto drained = [] { return platform::WaveOutQueue().empty(); };
    script.When(drained, 6000, [&] {
        // The queued sound has played out; its completions were ignored and drew nothing.
        EXPECT_TRUE(platform::WaveOutQueue().empty());
        EXPECT_TRUE(*platform::WindowSurfacePixels(PlayerWindow) == scopeAtPause);
        platform::ClickToolBarButton(PlayerToolBar, PlayButton);
    });
    script.Then(100, [&] {
        EXPECT_EQ(SoundPaused, 0);
        EXPECT_EQ(platform::WaveOutQueue().size(), static_cast<std::size_t>(SoundRingSize));
        EXPECT_FALSE(platform::ToolBarButtonDisabled(PlayerToolBar, PauseButton));
        EXPECT_TRUE(platform::ToolBarButtonDisabled(PlayerToolBar, PlayButton));
        platform::ClickToolBarButton(PlayerToolBar, StopButton);
    });
    script.Then(100, [&] {
        EXPECT_EQ(SoundPaused, 1);
        EXPECT_TRUE(platform::ToolBarButtonDisabled(PlayerToolBar, PauseButton));
        EXPECT_FALSE(platform::ToolBarButtonDisabled(PlayerToolBar, PlayButton));
        EXPECT_FALSE(platform::ToolBarButtonDisabled(PlayerToolBar, StopButton));
    });
    script.When(drained, 6000, [&] {
        // Play is clicked only on an empty queue; buffers left from before Stop would upset the
        // comparison in the next step.
        ASSERT_TRUE(platform::WaveOutQueue().empty());
        platform::ClickToolBarButton(PlayerToolBar, PlayButton);
    });
    script.Then(50, [&] {
        // After Stop the module starts again from its beginning: the buffers hold its first blocks
        // in index order (the first one or two may already have been played and refilled).
        for (int i = 2; i < 6; ++i) {
            // Buffer i starts at frame i * 1764, which is sample i * 1764 * 2: buffer 3 starts at
            // sample 10,584. After 50 ms, at 40 ms a buffer, the first has ended and the second is
            // playing, so the check begins at index 2.
            const auto* samples = reinterpret_cast<const std::int16_t*>(SoundRing[i].lpData);
            const auto* block = firstBlocks.data() + i * 1764 * 2;
            EXPECT_LE(MaxDifference({samples, samples + 1764 * 2}, {block, block + 1764 * 2}), DitherSpread)
                << "buffer " << i;
        }

        // The track bars act at once: volume on both channels, amplification on what is decoded next.
        platform::SetTrackBarPosition(VolumeTrackBar, 1000);
        std::uint32_t volume = 0;
        ASSERT_TRUE(platform::WaveOutGetVolume(&volume));
        // Position 1000 gives 1000 * 8 - 1 = 7999, and the same value stands in the low and the
        // high 16 bits, one half for each channel.
        EXPECT_EQ(volume, 7999u | (7999u << 16));
        // The level at amplification 50, taken before the change so that the drop seen in the next
        // step means something.
        EXPECT_GT(Peak(platform::WaveOutQueue().back()), 2000);
        platform::SetTrackBarPosition(AmplificationTrackBar, 1);
    });
    script.Then(300, [&] {
        // The back of the queue is the buffer queued last, so after 300 ms it was decoded at the
        // new setting. Even a peak of 20,000 at 50 would come down to about 400 at 1.
        EXPECT_LT(Peak(platform::WaveOutQueue().back()), 400) << "amplification 1 is a fiftieth of 50";
        PlayerTopLevel()->close();  // as the close box does
    });
    script.Start();

    EXPECT_THROW(RunPlayer(module), ProcessEnded);
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(RecordedBoxes().empty()) << RecordedBoxes().front().text;
    EXPECT_FALSE(platform::IsLibrary(ModuleLibraryNumber)) << "the library is freed and released";
    EXPECT_FALSE(platform::IsWindow(PlayerWindow));
    // Puts both channels back to 65,535, since this test lowered the device's volume and expects
    // full volume at its own start.
    platform::WaveOutSetVolume(0xFFFFFFFFu);
}

TEST_F(PlayerWindowTest, AModuleWithoutATitleIsNamedByItsFileName) {
    const std::string module = WriteMelodyModule("untitled tune.mod", "");
    Script script;
    // Read while the window still exists and compared after RunPlayer has ended, when the status
    // bar can no longer be asked.
    std::string shown;
    script.Then(300, [&] {
        shown = platform::StatusBarText(PlayerStatusBar, 0);
        PlayerTopLevel()->close();
    });
    script.Start();
    EXPECT_THROW(RunPlayer(module), ProcessEnded);
    EXPECT_EQ(shown, "untitled tune.mod");
}

// No script is needed here: each start-up fails before there is a window to close, and its message
// box is recorded.
TEST_F(PlayerWindowTest, AStartUpThatFailsShowsWhyAndEnds) {
    const std::string dir = TemporaryDirectory();
    WriteFile(dir + "/corrupt.mod", std::string(3000, '\x5a'));
    const std::string emptyDir = TemporaryDirectory();
    struct Case {
        const char* name;
        std::string libraryDir;
        std::string module;
        RecordedBox box;
    };
    // Building this table already calls InstallBuiltEngine twice, and each call changes
    // LibraryDir, so the loop sets the directory again for every case. The last case pairs an
    // empty directory with a corrupt module: the initializing error shows that the library is
    // opened before the module is read.
    const Case cases[] = {
        {"missing module", InstallBuiltEngine(), dir + "/missing.mod", {"BassMOD Error", "Error loading: Can't Open the File"}},
        {"corrupt module", InstallBuiltEngine(), dir + "/corrupt.mod", {"BassMOD Error", "Error loading: Unsupported Format"}},
        {"no library", emptyDir, dir + "/corrupt.mod", {"BassMOD Error", "Error Initializing: Can't Open the File"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ClearRecordedBoxes();
        LibraryDir = test.libraryDir;
        EXPECT_THROW(RunPlayer(test.module), ProcessEnded);
        // Comparing with a list of one also fails when a second box follows the first.
        EXPECT_EQ(RecordedBoxes(), std::vector<RecordedBox>{test.box});
        EXPECT_TRUE(platform::WaveOutQueue().empty()) << "nothing was played";
    }
}

}  // namespace
