// The built program started on a module as a user would, on a private X server with a window manager
// and a private sound server whose null sink is recorded: it plays the module as the engine decodes
// it, Pause silences it within 1.5 s, Play goes on where it stopped, Stop and Play start again, and
// closing the window ends the program with exit code 0.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QRect>

#include "modplay/module_library.h"
#include "on_display_test.h"
#include "polling.h"
#include "player_test_support.h"
#include "screenshots.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"

namespace torvtest {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int Block = SoundRecorder::FramesPerBlock;  // frames in one recorded block, 10 ms
constexpr int LoudPeak = 500;                          // the test module never gets this quiet
constexpr int SilentPeak = 8;
constexpr std::size_t LoopFrames = 338688;             // the test module's 64 rows take 7.68 s
constexpr std::size_t MatchFrames = 22050;             // half a second: four rows or more of the module

// Pixels of the scope's box that differ between two screenshots; -1 when either lacks the box.
long ScopeChanges(const QImage& a, const QImage& b) {
    const QRect& box = PlayerScopeBox;
    if (!a.rect().contains(box) || !b.rect().contains(box)) return -1;
    return DifferingPixels(a, b, box.x(), box.y(), box.width(), box.height());
}

// Where a stretch of recorded left-channel sound lies in the module's sound: the offset into one
// loop of `reference` with the highest normalised correlation, and that correlation.
struct Match {
    std::size_t offset = 0;
    double correlation = 0;
};

Match FindInModule(const std::vector<std::int16_t>& recording, std::size_t firstFrame,
                   const std::vector<std::int16_t>& reference) {
    std::vector<float> piece(MatchFrames), left(reference.size() / 2);
    for (std::size_t i = 0; i < MatchFrames; ++i) piece[i] = recording[(firstFrame + i) * 2];
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = reference[i * 2];
    double pieceEnergy = 0;
    for (float v : piece) pieceEnergy += double(v) * v;
    std::vector<double> energy(left.size() + 1, 0);  // running sum of squares
    for (std::size_t i = 0; i < left.size(); ++i) energy[i + 1] = energy[i] + double(left[i]) * left[i];
    const auto correlationAt = [&](std::size_t offset, std::size_t step) {
        double dot = 0;
        for (std::size_t i = 0; i < MatchFrames; i += step) dot += double(piece[i]) * left[offset + i];
        const double window = energy[offset + MatchFrames] - energy[offset];
        return window > 0 && pieceEnergy > 0 ? dot * double(step) / std::sqrt(window * pieceEnergy) : 0.0;
    };
    // Every fourth offset on every fourth frame first, then each offset near the best one.
    constexpr std::size_t Coarse = 4;
    Match coarse;
    for (std::size_t offset = 0; offset < LoopFrames && offset + MatchFrames <= left.size(); offset += Coarse) {
        const double correlation = correlationAt(offset, Coarse);
        if (correlation > coarse.correlation) coarse = {offset, correlation};
    }
    Match best;
    const std::size_t from = coarse.offset >= 2 * Coarse ? coarse.offset - 2 * Coarse : 0;
    for (std::size_t offset = from; offset <= coarse.offset + 2 * Coarse && offset + MatchFrames <= left.size(); ++offset) {
        const double correlation = correlationAt(offset, 1);
        if (correlation > best.correlation) best = {offset, correlation};
    }
    return best;
}

double Rms(const std::vector<std::int16_t>& samples, std::size_t firstFrame, std::size_t frames) {
    double sum = 0;
    for (std::size_t i = firstFrame * 2; i < (firstFrame + frames) * 2; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(frames * 2));
}

// Frames from `from` to `to` on the module's loop, forward.
long LoopDistance(std::size_t from, std::size_t to) {
    return static_cast<long>((to + LoopFrames - from % LoopFrames) % LoopFrames);
}

class PlayerEndToEndTest : public OnDisplayTest {
protected:
    void SetUp() override {
        OnDisplayTest::SetUp();
        if (HasFatalFailure()) return;
        std::string failure;
        ASSERT_FALSE(PrivateSoundServer(&failure).empty()) << failure;
    }

    pid_t StartPlayer(const std::string& file, const std::string& soundServer) const {
        return StartProgram({.arguments = {file}, .soundServer = soundServer});
    }

    // The player started on the module with its sound on the private server, which `recorder`
    // records from before the start: its process, when it was started, and its window once shown.
    struct PlayerRun {
        pid_t program = -1;
        Clock::time_point started;
        WindowGeometry window;
    };
    void StartRecordedPlayer(const std::string& module, const SoundRecorder& recorder, PlayerRun& run) const {
        ASSERT_TRUE(recorder.Recording()) << recorder.failure;
        run.started = Clock::now();
        run.program = StartPlayer(module, PrivateSoundServer());
        ASSERT_GT(run.program, 0);
        run.window = WaitForWindowTitled(*display_, "TORVmod", GenerousDeadline.count());
        ASSERT_FALSE(run.window.id.empty()) << "no player window appeared";
    }
};

// The recorded sound as blocks of 10 ms with their arrival times.
struct Recording {
    std::vector<std::int16_t> samples;
    std::vector<Clock::time_point> times;

    std::size_t Blocks() const { return std::min(times.size(), samples.size() / (2 * Block)); }
    int Peak(std::size_t block) const { return PeakLevel(samples, block * Block, Block); }
    // The first block that arrived after `moment` and is loud; Blocks() when there is none.
    std::size_t FirstLoudAfter(Clock::time_point moment) const {
        for (std::size_t b = 0; b < Blocks(); ++b)
            if (times[b] > moment && Peak(b) > LoudPeak) return b;
        return Blocks();
    }
    // The last non-silent block that arrived before `moment`.
    std::size_t LastSoundBefore(Clock::time_point moment) const {
        std::size_t last = 0;
        for (std::size_t b = 0; b < Blocks() && times[b] < moment; ++b)
            if (Peak(b) > SilentPeak) last = b;
        return last;
    }
};

// The sink has heard `blocks` blocks from the first loud one after `after` on: the sound has
// played that long.
bool WaitForSoundFor(const SoundRecorder& recorder, Clock::time_point after, std::size_t blocks) {
    return PollUntil([&] {
        const Recording now{recorder.Samples(), recorder.BlockTimes()};
        return now.FirstLoudAfter(after) + blocks <= now.Blocks();
    });
}

// The last `blocks` blocks the sink heard, all after `after`, are silent.
bool WaitForSilenceFor(const SoundRecorder& recorder, Clock::time_point after, std::size_t blocks) {
    return PollUntil([&] {
        const Recording now{recorder.Samples(), recorder.BlockTimes()};
        if (now.Blocks() < blocks || now.times[now.Blocks() - blocks] <= after) return false;
        for (std::size_t b = now.Blocks() - blocks; b < now.Blocks(); ++b)
            if (now.Peak(b) > SilentPeak) return false;
        return true;
    });
}

TEST_F(PlayerEndToEndTest, PlaysTheModuleFollowsItsButtonsAndEndsWithExitCodeZero) {
    const std::string module = WriteMelodyModule("melody.mod", "Melody");
    // The engine's own sound of the module, one loop and a little more, at the player's amplification.
    ASSERT_TRUE(StartEngine(module));
    ModuleLibrary::MusicSetAmplify(ModuleLibraryNumber, 50);
    const std::vector<std::int16_t> reference = EngineDecode(LoopFrames + 2 * MatchFrames);
    ASSERT_FALSE(reference.empty());

    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    PlayerRun run;
    ASSERT_NO_FATAL_FAILURE(StartRecordedPlayer(module, recorder, run));
    const auto& [program, started, window] = run;
    EXPECT_EQ(window.width, 197);
    EXPECT_EQ(window.height, 78);
    const auto [frameLeft, frameTop] = FrameOffset(*display_, window.id);
    EXPECT_EQ(window.x - frameLeft, 0) << "the window's frame starts at the screen's left edge";
    EXPECT_EQ(window.y - frameTop, 0) << "the window's frame starts at the screen's top edge";

    ASSERT_TRUE(WaitForSoundFor(recorder, started, 1)) << "no sound reached the sink";
    const QImage toolBar = Screenshot(*display_, window, home_ + "/buttons.png");
    const std::vector<int> buttons = ToolBarButtonCentres(toolBar, PlayerScopeBox.left());
    ASSERT_EQ(buttons.size(), 3u) << "Pause, Play and Stop on the tool bar";
    const int pause = buttons[0], play = buttons[1], stop = buttons[2], row = 12;

    // The scope on the screen: a white trace on a black box, moving while the module plays.
    const QImage playing = Screenshot(*display_, window, home_ + "/playing.png");
    const QImage playingLater = ScreenshotWhen(*display_, window, home_ + "/playing-later.png",
                                               [&](const QImage& shot) { return ScopeChanges(playing, shot) > 20; });
    EXPECT_GT(ScopeTracePixels(playing), 60) << "no trace on a black box";
    EXPECT_GT(ScopeTracePixels(playingLater), 60) << "no trace on a black box";
    EXPECT_GT(ScopeChanges(playing, playingLater), 20) << "the scope does not move on the screen";

    // About 2.3 s of the module before Pause, to compare with the engine's sound.
    ASSERT_TRUE(WaitForSoundFor(recorder, started, 230)) << "the module did not go on playing";
    const auto pausePressed = Clock::now();
    ClickAt(*display_, window, pause, row);
    // Paused, and the queued sound played out: the last trace stays.
    ASSERT_TRUE(WaitForSilenceFor(recorder, pausePressed, 50)) << "the sound went on after Pause";
    const QImage paused = Screenshot(*display_, window, home_ + "/paused.png");
    std::this_thread::sleep_for(230ms);  // the point: nothing may move on the scope meanwhile
    const QImage pausedLater = Screenshot(*display_, window, home_ + "/paused-later.png");
    EXPECT_GT(ScopeTracePixels(paused), 60);
    EXPECT_EQ(ScopeChanges(paused, pausedLater), 0) << "the scope moves while paused";
    const auto playPressed = Clock::now();
    ClickAt(*display_, window, play, row);
    ASSERT_TRUE(WaitForSoundFor(recorder, playPressed, 200)) << "Play did not bring the sound back";
    const auto stopPressed = Clock::now();
    ClickAt(*display_, window, stop, row);
    ASSERT_TRUE(WaitForSilenceFor(recorder, stopPressed, 50)) << "the sound went on after Stop";
    const auto playAgainPressed = Clock::now();
    ClickAt(*display_, window, play, row);
    ASSERT_TRUE(WaitForSoundFor(recorder, playAgainPressed, 120)) << "Play after Stop did not start again";

    EXPECT_TRUE(IsRunning(program)) << "the player plays until its window is closed";
    ASSERT_TRUE(PressKeysAndWaitForEnd(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);

    const Recording sound{recorder.Samples(), recorder.BlockTimes()};
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };

    // Playing: the sound is the module's own, continuously.
    const std::size_t firstSound = sound.FirstLoudAfter(started);
    const std::size_t lastBeforePause = sound.LastSoundBefore(playPressed);
    ASSERT_GT(lastBeforePause, firstSound + 200);
    const std::size_t early = (firstSound + 20) * Block, late = (lastBeforePause - 80) * Block;
    const Match atStart = FindInModule(sound.samples, early, reference);
    const Match beforePause = FindInModule(sound.samples, late, reference);
    EXPECT_GT(atStart.correlation, 0.99);
    EXPECT_GT(beforePause.correlation, 0.99);
    EXPECT_NEAR(LoopDistance(atStart.offset, beforePause.offset), static_cast<long>((late - early) % LoopFrames), 2205)
        << "the sound skipped or repeated while playing";
    EXPECT_NEAR(Rms(sound.samples, early, 44100) / Rms(reference, atStart.offset, 44100), 1.0, 0.03)
        << "the level is the engine's at amplification 50 and full volume";

    // Pause: the sound stops within 1.5 s of the click.
    EXPECT_LT(seconds(sound.times[lastBeforePause + 1] - pausePressed), 1.5) << "sound went on after Pause";
    // Play: the sound goes on where it stopped.
    const std::size_t resumed = sound.FirstLoudAfter(playPressed);
    ASSERT_LT(resumed + 80, sound.Blocks());
    const Match afterPlay = FindInModule(sound.samples, (resumed + 20) * Block, reference);
    EXPECT_GT(afterPlay.correlation, 0.99);
    const std::size_t stoppedAt = beforePause.offset + (lastBeforePause + 1) * Block - late;
    EXPECT_NEAR(LoopDistance(stoppedAt, afterPlay.offset), 20 * Block, 2205) << "Play did not go on where Pause stopped";

    // Stop: silent within 1.5 s; Play then starts the module from its beginning.
    const std::size_t lastBeforeStop = sound.LastSoundBefore(playAgainPressed);
    EXPECT_LT(seconds(sound.times[lastBeforeStop + 1] - stopPressed), 1.5) << "sound went on after Stop";
    const std::size_t restarted = sound.FirstLoudAfter(playAgainPressed);
    ASSERT_LT(restarted + 80, sound.Blocks());
    const Match afterStop = FindInModule(sound.samples, (restarted + 20) * Block, reference);
    EXPECT_GT(afterStop.correlation, 0.99);
    EXPECT_NEAR(static_cast<long>(afterStop.offset), 20 * Block, 2205) << "Play after Stop did not start from the beginning";
}

// An upgrade: the user's data folder holds an earlier build of the engine, one that lacks an export
// this program calls, where earlier versions put it and in a folder of that build's own. The
// program writes its own engine into a folder of its own build and plays the module with it; the
// earlier build's files are left as they were.
TEST_F(PlayerEndToEndTest, AfterAnUpgradeTheProgramPlaysWithItsOwnEngine) {
    const std::string data = home_ + "/data/torvview", earlierFolder = data + "/engine-000000000000";
    const std::string earlier = ReadWholeFile(TORV_PARTIAL_ENGINE_FILE), own = ReadWholeFile(TORV_ENGINE_FILE);
    ASSERT_FALSE(earlier.empty());
    ASSERT_FALSE(own.empty());
    std::filesystem::create_directories(earlierFolder);
    for (const std::string& file : {data + "/bassmod.dll", earlierFolder + "/bassmod.dll"}) {
        WriteFile(file, earlier);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);  // one the binding loads
    }
    for (const std::string& folder : {data, earlierFolder})
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const std::string module = WriteMelodyModule("melody.mod", "Melody");

    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    PlayerRun run;
    ASSERT_NO_FATAL_FAILURE(StartRecordedPlayer(module, recorder, run));
    const auto& [program, started, window] = run;
    EXPECT_TRUE(WaitForSoundFor(recorder, started, 1)) << "the module was not heard";
    ASSERT_TRUE(PressKeysAndWaitForEnd(*display_, window.id, "alt+F4", program));
    EXPECT_EQ(WaitForExit(program, 10), 0);

    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(data)) entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected = {"bassmod.dll", "engine-000000000000", EngineFolderOf(own)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(ReadWholeFile(data + "/" + EngineFolderOf(own) + "/bassmod.dll") == own) << "not the program's engine";
    for (const std::string& file : {data + "/bassmod.dll", earlierFolder + "/bassmod.dll"})
        EXPECT_TRUE(ReadWholeFile(file) == earlier) << file << " was changed";
}

TEST_F(PlayerEndToEndTest, AStartUpThatFailsShowsItsMessageAndEndsWithExitCodeZeroAfterOk) {
    const std::string corrupt = home_ + "/corrupt.mod";
    WriteFile(corrupt, std::string(4000, '\x33'));
    struct Case {
        const char* name;
        std::string module;
        std::string soundServer;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"missing module", home_ + "/missing.mod", PrivateSoundServer(), "BassMOD Error", "Error loading: Can't Open the File"},
        {"corrupt module", corrupt, PrivateSoundServer(), "BassMOD Error", "Error loading: Unsupported Format"},
        {"no sound server", corrupt, "unix:" + home_ + "/no-server", "Error", "Could not initialize sound"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const pid_t program = StartPlayer(test.module, test.soundServer);
        ASSERT_GT(program, 0);
        const WindowGeometry box = WaitForWindowTitled(*display_, test.title, GenerousDeadline.count());
        ASSERT_FALSE(box.id.empty()) << "no \"" << test.title << "\" message box appeared";
        EXPECT_EQ(ReadMessageText(*display_, box.id), test.text);
        EXPECT_TRUE(PressKeysAndWaitForEnd(*display_, box.id, "Return", program));
        EXPECT_EQ(WaitForExit(program, 10), 0);
    }
}

}  // namespace
}  // namespace torvtest
