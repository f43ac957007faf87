// Movies and audio clips on the real media framework: files made by ffmpeg at run time (MPEG-1,
// AVI, MP3, WAV of known frame rate, size, length and tone), on disk and inside zip packs, each
// operation's answer in each state,
// the picture in a window, the sound on a private null sink, and loads that must not freeze the
// event loop or accept what is not a movie.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include "platform/core/messages.h"
#include "platform/core/timers.h"
#include "platform/media/movies.h"
#include "platform/media/wave_out.h"
#include "platform/ui/window_internals.h"
#include "platform/ui/windows.h"
#include "pack_fixtures.h"
#include "screen_looker.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"
#include "x_display.h"

namespace {

using namespace torvtest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int Movie = 0;
constexpr int Window = 1;
constexpr int Width = 160, Height = 120;
constexpr int FramesPerSecond = 25;
constexpr int Seconds = 2;
constexpr int ToneHz = 1000;
// How long a movie told to play may take to show it moves: generous, since a busy machine running
// the sanitizers starts the framework's pipeline slowly; a movie that never moves still fails.
constexpr int StartBound = 10000;

// Runs ffmpeg; the file it writes is the test's fixture.
std::string Make(const std::string& name, const std::string& arguments) {
    const std::string path = TemporaryDirectory() + "/" + name;
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// A test pattern with a tone, or a plain colour for the picture test.
std::string Picture(const std::string& source) {
    return "-f lavfi -i " + source + (source.find('=') == std::string::npos ? "=" : ":") + "size=" + std::to_string(Width) + "x" + std::to_string(Height) +
           ":rate=" + std::to_string(FramesPerSecond) + " ";
}
std::string Tone() { return "-f lavfi -i sine=frequency=" + std::to_string(ToneHz) + ":sample_rate=44100 -ac 2 "; }
std::string Length() { return "-t " + std::to_string(Seconds) + " "; }

struct Files {
    std::string mpg, mpgLate, avi, mp3, wav, red;
};

const Files& Fixtures() {
    static const Files files = [] {
        Files f;
        f.mpg = Make("clip.mpg", Picture("testsrc") + Tone() + Length() + "-c:v mpeg1video -b:v 200k -c:a mp2 -b:a 64k -muxpreload 0 -muxdelay 0 -loglevel fatal");
        // The multiplexer's default delay: the stream's clock starts half a second in.
        f.mpgLate = Make("late.mpg", Picture("testsrc") + Tone() + Length() + "-c:v mpeg1video -b:v 200k -c:a mp2 -b:a 64k -loglevel fatal");
        f.avi = Make("clip.avi", Picture("testsrc") + Tone() + Length() + "-c:v mpeg4 -q:v 8 -c:a pcm_s16le -ar 44100");
        f.mp3 = Make("song.mp3", Tone() + Length() + "-c:a libmp3lame -b:a 64k");
        f.wav = Make("sound.wav", Tone() + Length() + "-ac 2 -c:a pcm_s16le");
        f.red = Make("red.avi", Picture("color=c=red") + Tone() + Length() + "-c:v mpeg4 -q:v 2 -c:a pcm_s16le -ar 44100");
        return f;
    }();
    return files;
}

// The file compressed in a zip of its own, in a folder of the pack: the path into the pack.
std::string Packed(const std::string& file) {
    const std::filesystem::path source(file);
    const std::string pack = TemporaryDirectory() + "/" + source.filename().string() + ".zip";
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteFile(pack, ZipBytes({{"notes.txt", "read past on the way", false, false, false, true},
                              {"inside/" + source.filename().string(), bytes, false, false, false, true}}));
    return pack + "/inside/" + source.filename().string();
}

struct Kind {
    const char* name;
    std::string Files::*file;
    bool picture;
    // The duration the framework may report: frames for a movie, milliseconds for a clip. The
    // MPEG-1 system stream states no length; its length is estimated from its timestamps.
    int shortest, longest;
    bool packed = false;  // read from inside a zip, in memory
};

// Each kind on disk and inside a pack: the same size, length and behaviour.
const Kind Kinds[] = {
    {"mpg", &Files::mpg, true, 44, 51},
    {"mpg_whose_clock_starts_late", &Files::mpgLate, true, 44, 51},
    {"avi", &Files::avi, true, 50, 50},
    {"mp3", &Files::mp3, false, 1990, 2060},
    {"wav", &Files::wav, false, 2000, 2000},
    {"mpg_in_a_pack", &Files::mpg, true, 44, 51, true},
    {"avi_in_a_pack", &Files::avi, true, 50, 50, true},
    {"mp3_in_a_pack", &Files::mp3, false, 1990, 2060, true},
    {"wav_in_a_pack", &Files::wav, false, 2000, 2000, true},
};

std::string FileOf(const Kind& kind) {
    const std::string& file = Fixtures().*(kind.file);
    return kind.packed ? Packed(file) : file;
}

std::ostream& operator<<(std::ostream& out, const Kind& kind) { return out << kind.name; }

class MovieTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string failure;
        ASSERT_FALSE(PrivateSoundServer(&failure).empty()) << failure;
        ASSERT_TRUE(UsePrivateSoundServer());
        platform::InitMovieFacility();
    }
    void SetUp() override {
        ASSERT_TRUE(platform::MovieFacilityReady());
        platform::OpenWindow(Window, 0, 0, 640, 480, "movie window", platform::WindowHidden);
    }
    void TearDown() override {
        platform::FreeMovie(Movie);
        platform::WaveOutSetVolume(0xffff'ffffu);  // the level is the process's, for every test
        platform::SetWindowCallback(nullptr);
        platform::CloseWindow(Window);
        platform::ClearPendingEvents();
    }
    static bool Load(const std::string& path) {
        const auto start = Clock::now();
        const bool loaded = platform::LoadMovie(Movie, path);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        std::cout << "  load " << std::filesystem::path(path).filename().string() << ": " << ms << " ms, "
                  << (loaded ? "loaded" : "refused") << "\n";
        return loaded;
    }
    // Through a fixed pause, the point: the position reads `expected` all along.
    static bool PositionStays(int expected, int milliseconds = 300) {
        QElapsedTimer clock;
        clock.start();
        bool stayed = true;
        PumpUntil(
            [&] {
                stayed = stayed && platform::MoviePosition(Movie) == expected;
                return clock.elapsed() >= milliseconds;
            },
            milliseconds + 1000);
        return stayed;
    }
    // Waits until the playing movie's position has got past `position`.
    static bool PlaysPast(int position, int timeoutMilliseconds = StartBound) {
        return PumpUntil([&] { return platform::MoviePosition(Movie) > position; }, timeoutMilliseconds);
    }
};

class EachKind : public MovieTest, public ::testing::WithParamInterface<Kind> {
protected:
    std::string File() const { return FileOf(GetParam()); }
    // A position well inside the file, in its own unit.
    int Middle() const { return platform::MovieDuration(Movie) * 3 / 4; }
};

TEST_F(MovieTest, NothingLoadedAnswersZeroAndIgnoresEveryOperation) {
    EXPECT_FALSE(platform::IsMovie(Movie));
    platform::PlayMovie(Movie, Window);
    platform::PauseMovie(Movie);
    platform::ResumeMovie(Movie);
    platform::SeekMovie(Movie, 10);
    platform::PlaceMovie(Movie, 1, 2, 3, 4);
    platform::StopMovie(Movie);
    EXPECT_FALSE(platform::IsMovie(Movie));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), 0);
    EXPECT_EQ(platform::MovieVideoHeight(Movie), 0);
    EXPECT_EQ(platform::MovieDuration(Movie), 0);
    EXPECT_EQ(platform::MoviePosition(Movie), 0);
}

TEST_P(EachKind, LoadsStoppedAtTheStartWithItsSizeAndLength) {
    ASSERT_TRUE(Load(File()));
    EXPECT_TRUE(platform::IsMovie(Movie));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), GetParam().picture ? Width : -1);
    EXPECT_EQ(platform::MovieVideoHeight(Movie), GetParam().picture ? Height : -1);
    EXPECT_GE(platform::MovieDuration(Movie), GetParam().shortest);
    EXPECT_LE(platform::MovieDuration(Movie), GetParam().longest);
    // Stopped: nothing plays until it is told to.
    EXPECT_EQ(platform::MoviePosition(Movie), 0);
    EXPECT_TRUE(PositionStays(0));
}

TEST_P(EachKind, PlayPauseResumeStopAnswerAsTheyShould) {
    ASSERT_TRUE(Load(File()));
    // Pause and resume do nothing to a stopped movie.
    platform::PauseMovie(Movie);
    EXPECT_EQ(platform::MoviePosition(Movie), 0);
    platform::ResumeMovie(Movie);
    EXPECT_TRUE(PositionStays(0, 200));

    platform::PlaceMovie(Movie, 202, 28, Width, Height);
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    const int early = platform::MoviePosition(Movie);
    ASSERT_TRUE(PlaysPast(early));
    EXPECT_LT(platform::MoviePosition(Movie), platform::MovieDuration(Movie));

    platform::PauseMovie(Movie);
    EXPECT_EQ(platform::MoviePosition(Movie), -1);
    EXPECT_TRUE(PositionStays(-1));
    platform::PauseMovie(Movie);  // a second pause changes nothing
    EXPECT_EQ(platform::MoviePosition(Movie), -1);

    platform::ResumeMovie(Movie);
    ASSERT_TRUE(PlaysPast(early)) << "resumed where it was paused, and goes on";

    platform::StopMovie(Movie);
    EXPECT_EQ(platform::MoviePosition(Movie), 0);
    EXPECT_TRUE(platform::IsMovie(Movie)) << "stop keeps the movie loaded";
    platform::ResumeMovie(Movie);
    EXPECT_TRUE(PositionStays(0)) << "resume does not start a stopped movie";

    // Play starts again from the start.
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Movie) != 0; }, StartBound));
    EXPECT_LT(platform::MoviePosition(Movie), Middle());
}

TEST_P(EachKind, SeekWhilePlayingGoesOnPlayingFromThere) {
    ASSERT_TRUE(Load(File()));
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    const int target = Middle();
    platform::SeekMovie(Movie, target);
    // Allow the framework a moment to get there; it must not fall back to the start.
    ASSERT_TRUE(PumpUntil([&] { return platform::MoviePosition(Movie) >= target; }, 2000));
    const int after = platform::MoviePosition(Movie);
    EXPECT_LT(after, platform::MovieDuration(Movie));
    ASSERT_TRUE(PlaysPast(after, 2000)) << "still playing after the seek";
}

TEST_P(EachKind, SeekWhilePausedLeavesItStoppedAndPlayStartsAtTheBeginning) {
    ASSERT_TRUE(Load(File()));
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    platform::PauseMovie(Movie);
    ASSERT_EQ(platform::MoviePosition(Movie), -1);
    platform::SeekMovie(Movie, Middle());
    EXPECT_EQ(platform::MoviePosition(Movie), 0) << "a seek stops a movie that was not playing";
    platform::ResumeMovie(Movie);
    EXPECT_TRUE(PositionStays(0)) << "no longer paused, so resume does nothing";
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Movie) != 0; }, StartBound));
    EXPECT_LT(platform::MoviePosition(Movie), Middle());
}

// The first positions of a play are where the file has got to since its beginning, whatever its
// own clock says there: no further than the time since Play allows, give or take a little start-up.
TEST_P(EachKind, PositionsCountFromTheBeginningOfTheFile) {
    ASSERT_TRUE(Load(File()));
    QElapsedTimer sincePlay;
    sincePlay.start();
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    const int position = platform::MoviePosition(Movie);
    const double perMillisecond = GetParam().picture ? FramesPerSecond / 1000.0 : 1.0;
    const double slack = GetParam().picture ? 3 : 120;
    EXPECT_LE(position, sincePlay.elapsed() * perMillisecond + slack) << "after " << sincePlay.elapsed() << " ms";
}

// A movie with a picture is loaded with its first frame ready, which makes its first play quick;
// to the program it is stopped like any other until then.
TEST_P(EachKind, RightAfterTheLoadItIsStoppedForEveryOperation) {
    ASSERT_TRUE(Load(File()));
    platform::ResumeMovie(Movie);
    EXPECT_TRUE(PositionStays(0)) << "resume does not start a loaded movie";
    platform::SeekMovie(Movie, Middle());
    EXPECT_EQ(platform::MoviePosition(Movie), 0) << "a seek leaves it stopped";
    platform::ResumeMovie(Movie);
    EXPECT_TRUE(PositionStays(0));
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Movie) != 0; }, StartBound));
    EXPECT_LT(platform::MoviePosition(Movie), Middle()) << "play starts at the beginning";
}

TEST_P(EachKind, ReachingTheEndStopsAndRewinds) {
    ASSERT_TRUE(Load(File()));
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    // Near the end, then on until the position reports the stop.
    platform::SeekMovie(Movie, platform::MovieDuration(Movie) * 9 / 10);
    int last = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const int position = platform::MoviePosition(Movie);
            if (position == 0) return true;
            last = position;
            return false;
        },
        StartBound));
    EXPECT_GT(last, platform::MovieDuration(Movie) / 2) << "it played on from the seek to the end";
    EXPECT_LE(last, platform::MovieDuration(Movie));
    EXPECT_TRUE(PositionStays(0));
    EXPECT_TRUE(platform::IsMovie(Movie));
    platform::ResumeMovie(Movie);
    EXPECT_TRUE(PositionStays(0, 200)) << "stopped, not paused";
    // It plays again from the start.
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Movie) != 0; }, StartBound));
    EXPECT_LT(platform::MoviePosition(Movie), Middle());
}

// The browser's Play opens the movie, which starts it, and then plays it: the second play finds it
// just started and leaves it going.
TEST_P(EachKind, PlayRightAfterPlayGoesOnFromTheStart) {
    ASSERT_TRUE(Load(File()));
    platform::PlayMovie(Movie, Window);
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    EXPECT_LT(platform::MoviePosition(Movie), Middle());
    ASSERT_TRUE(PlaysPast(Middle())) << "it plays on into the file";
}

// The moment the position says the end was reached, the framework has not yet stopped by itself.
// The movie is stopped all the same: a pause leaves it so, and a play must play the file from its
// start, not end at once.
TEST_P(EachKind, PlayTheMomentTheEndIsReachedPlaysItAgain) {
    ASSERT_TRUE(Load(File()));
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    platform::SeekMovie(Movie, platform::MovieDuration(Movie) * 9 / 10);
    ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Movie) == 0; }, StartBound));
    platform::PauseMovie(Movie);
    EXPECT_EQ(platform::MoviePosition(Movie), 0) << "stopped, not paused";
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(Middle())) << "it played on into the file";
}

INSTANTIATE_TEST_SUITE_P(Files, EachKind, ::testing::ValuesIn(Kinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Play the moment the end is reached, time and again in one movie: every play sounds and moves.
// A pause, a move and a play within milliseconds of each other once left the sound server's
// stream with a time far in the future now and then (about one play in twelve of this file beside
// a CPU hog; on a quiet machine hardly ever), and the movie still and silent for good.
TEST_F(MovieTest, EveryPlayTheMomentTheEndIsReachedPlaysOn) {
    ASSERT_TRUE(Load(Fixtures().mpgLate));
    const int nearTheEnd = platform::MovieDuration(Movie) - 4;
    for (int play = 1; play <= 20; ++play) {
        SCOPED_TRACE("play " + std::to_string(play));
        platform::PlayMovie(Movie, Window);
        ASSERT_TRUE(PlaysPast(2));
        platform::SeekMovie(Movie, nearTheEnd);
        ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Movie) == 0; }, StartBound));
    }
}

// Moves back and forth while playing, time and again in one movie: it plays on from each place.
// A flushing move pauses and starts the sound stream again within milliseconds, which could leave
// the movie still at the place for good (about one move in a hundred beside a CPU hog, with other
// players on the sound server).
TEST_F(MovieTest, EveryMoveWhilePlayingPlaysOnFromThere) {
    ASSERT_TRUE(Load(Fixtures().mpgLate));
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    for (int move = 1; move <= 20; ++move) {
        SCOPED_TRACE("move " + std::to_string(move));
        const int place = platform::MovieDuration(Movie) * (move % 2 ? 1 : 2) / 5;
        platform::SeekMovie(Movie, place);
        ASSERT_TRUE(PlaysPast(place + 2));
        EXPECT_LT(platform::MoviePosition(Movie), platform::MovieDuration(Movie) * 4 / 5);
    }
}

// A pause and a resume at once, time and again: the movie plays on from where it was paused each
// time. (The same pause and start of the sound stream within milliseconds, about one in twenty of
// them beside a CPU hog, with other players on the sound server.)
TEST_F(MovieTest, EveryPauseAndResumeAtOncePlaysOn) {
    ASSERT_TRUE(Load(Fixtures().mpg));
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    for (int pause = 1; pause <= 20; ++pause) {
        SCOPED_TRACE("pause " + std::to_string(pause));
        if (platform::MoviePosition(Movie) > platform::MovieDuration(Movie) / 2) platform::SeekMovie(Movie, 1);
        ASSERT_TRUE(PlaysPast(1));
        const int paused = platform::MoviePosition(Movie);
        platform::PauseMovie(Movie);
        platform::ResumeMovie(Movie);
        ASSERT_TRUE(PlaysPast(paused + 1));
        EXPECT_LT(platform::MoviePosition(Movie), paused + 10) << "on from where it was paused";
    }
}

TEST_F(MovieTest, PlayWhilePlayingStartsAgainAtTheBeginning) {
    ASSERT_TRUE(Load(Fixtures().avi));
    const int middle = platform::MovieDuration(Movie) / 2;
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(middle));
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PumpUntil([&] { const int at = platform::MoviePosition(Movie); return at > 0 && at < middle; }, StartBound))
        << "back at the beginning";
    ASSERT_TRUE(PlaysPast(middle)) << "and playing on";
}

// A seek to the very beginning while playing plays on from there: a stop after it rewinds all the
// same, and the next play starts at the beginning, not where the stop found it.
TEST_F(MovieTest, StopAfterASeekToTheBeginningRewinds) {
    ASSERT_TRUE(Load(Fixtures().avi));
    const int middle = platform::MovieDuration(Movie) / 2;
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    platform::SeekMovie(Movie, 0);
    ASSERT_TRUE(PlaysPast(middle));
    platform::StopMovie(Movie);
    EXPECT_EQ(platform::MoviePosition(Movie), 0);
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    EXPECT_LT(platform::MoviePosition(Movie), middle);
}

// A stop opens the file again for the next play; a movie keeps its file open while loaded, so that
// play finds the same bytes once the file was renamed or removed.
TEST_F(MovieTest, AMovieWhoseFileWasRemovedPlaysAgainAfterAStop) {
    const std::filesystem::path copy = std::filesystem::path(Fixtures().avi).parent_path() / "removed-after-load.avi";
    std::filesystem::copy_file(Fixtures().avi, copy, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(Load(copy.string()));
    std::filesystem::remove(copy);
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(2));
    platform::StopMovie(Movie);
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(2)) << "it plays again";
}

TEST_F(MovieTest, FreeReleasesAndALoadReplacesTheMovieBefore) {
    ASSERT_TRUE(Load(Fixtures().avi));
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    ASSERT_TRUE(Load(Fixtures().wav));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), -1) << "the clip replaced the movie";
    EXPECT_EQ(platform::MoviePosition(Movie), 0) << "and is stopped at its start";

    platform::FreeMovie(Movie);
    EXPECT_FALSE(platform::IsMovie(Movie));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), 0);
    EXPECT_EQ(platform::MovieDuration(Movie), 0);
    EXPECT_EQ(platform::MoviePosition(Movie), 0);
    platform::FreeMovie(Movie);  // twice is harmless

    ASSERT_TRUE(Load(Fixtures().avi));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), Width);
    EXPECT_EQ(platform::MovieDuration(Movie), FramesPerSecond * Seconds);
    platform::PlayMovie(Movie, Window);
    EXPECT_TRUE(PlaysPast(0));
}

TEST_F(MovieTest, BundledSamplesOpen) {
    ASSERT_TRUE(Load(SourcePath("samples/torv_movie.mpg")));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), 160);
    EXPECT_EQ(platform::MovieVideoHeight(Movie), 120);
    EXPECT_GE(platform::MovieDuration(Movie), 90);  // four seconds at 25 frames a second
    EXPECT_LE(platform::MovieDuration(Movie), 101);
    ASSERT_TRUE(Load(SourcePath("samples/torv_clip.mp3")));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), -1);
    EXPECT_NEAR(platform::MovieDuration(Movie), 3000, 80);  // milliseconds
}

TEST_F(MovieTest, PositionsCountTheFilesOwnFrames) {
    // Two seconds at other rates than the other fixtures', positions in frames of each file.
    const std::string slow = Make("slow.avi", "-f lavfi -i testsrc=size=96x64:rate=10 " + Length() + "-c:v mpeg4");
    ASSERT_TRUE(Load(slow));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), 96);
    EXPECT_EQ(platform::MovieVideoHeight(Movie), 64);
    EXPECT_EQ(platform::MovieDuration(Movie), 20);
    const std::string fast = Make("fast.mpg", "-f lavfi -i testsrc=size=96x64:rate=30 " + Length() +
                                                  "-c:v mpeg1video -muxpreload 0 -muxdelay 0 -loglevel fatal");
    ASSERT_TRUE(Load(fast));
    // The length of a system stream is the framework's estimate, which falls short by up to a
    // sixth (1,666 ms for these two seconds): 50 frames at 30 a second, where 25 would make 42.
    EXPECT_GE(platform::MovieDuration(Movie), 48);
    EXPECT_LE(platform::MovieDuration(Movie), 61);
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(30)) << "a second in, at 30 frames a second";
    EXPECT_LT(platform::MoviePosition(Movie), 50);
}

TEST_F(MovieTest, NumbersAreIndependent) {
    ASSERT_TRUE(Load(Fixtures().avi));
    ASSERT_TRUE(platform::LoadMovie(3, Fixtures().wav));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), Width);
    EXPECT_EQ(platform::MovieVideoWidth(3), -1);
    platform::FreeMovie(3);
    EXPECT_FALSE(platform::IsMovie(3));
    EXPECT_TRUE(platform::IsMovie(Movie));
}

// Runs the current test again in a child, with `environment` and TORV_MOVIE_CHILD set: GStreamer
// is started once a process, and these cases start from before that.
void RunThisTestInAChild(std::vector<std::string> environment) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    environment.push_back("TORV_MOVIE_CHILD=1");
    const ProcessResult result = RunProgram({"/proc/self/exe", "--gtest_filter=" + suite + "." + test}, environment, 90);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// Start-up where GStreamer lacks what movies are played with: the facility stays off, start-up
// goes on, and every load fails. GStreamer reads its plugins once, so each case runs in a child.
struct MissingBackend {
    const char* name;
    std::vector<std::string> plugins;  // the only ones GStreamer finds
};

const MissingBackend MissingBackends[] = {
    {"no_gstreamer_plugins", {}},
    {"only_the_core_elements", {"libgstcoreelements.so"}},
};

// A folder holding links to the system's plugins of these names, and GStreamer pointed at it alone.
std::vector<std::string> OnlyThesePlugins(const std::vector<std::string>& plugins) {
    const std::string folder = TemporaryDirectory() + "/plugins";
    std::filesystem::create_directories(folder);
    for (const std::string& plugin : plugins)
        std::filesystem::create_symlink(TORV_GSTREAMER_PLUGINS "/" + plugin, folder + "/" + plugin);
    return {"GST_PLUGIN_SYSTEM_PATH_1_0=" + folder, "GST_PLUGIN_PATH_1_0=" + folder};
}

class WithoutBackend : public ::testing::TestWithParam<MissingBackend> {};

TEST_P(WithoutBackend, FacilityStaysOffAndEveryLoadFails) {
    if (std::getenv("TORV_MOVIE_CHILD")) {
        platform::InitMovieFacility();
        // The browser's warm-up finds the facility off and changes nothing, however long it is given:
        // a fixed pause, the point.
        platform::PrepareMovieFacility();
        PumpFor(500);
        EXPECT_FALSE(platform::MovieFacilityReady());
        EXPECT_FALSE(platform::LoadMovie(Movie, SourcePath("samples/torv_clip.mp3")));
        EXPECT_FALSE(platform::IsMovie(Movie));
        return;
    }
    std::vector<std::string> environment = OnlyThesePlugins(GetParam().plugins);
    // A registry of its own, so that the plugins' absence is not hidden by a cached registry.
    environment.push_back("GST_REGISTRY_1_0=" + TemporaryDirectory() + "/registry-" + GetParam().name + ".bin");
    RunThisTestInAChild(environment);
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutBackend, ::testing::ValuesIn(MissingBackends),
                         [](const auto& info) { return std::string(info.param.name); });

// True when the process has a file whose name holds `name` mapped.
bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) return true;
    return false;
}

// What movies load of their own: the program's movie module and GStreamer.
const char* const MovieLibraries[] = {"torvview-movies.so", "libgstreamer-1.0.so"};

// Start-up only notes that movies are wanted: the movie module and GStreamer are loaded when the
// facility is first asked about, so the modes that never play a movie never wait for them. Until
// then no movie exists, and the calls about one say so. Runs in a child, as GStreamer is started
// once a process.
TEST(MovieFacility, StartUpLeavesGStreamerToTheFirstQuestion) {
    if (std::getenv("TORV_MOVIE_CHILD")) {
        platform::InitMovieFacility();
        for (const char* library : MovieLibraries) EXPECT_FALSE(Mapped(library)) << library;
        EXPECT_FALSE(platform::IsMovie(Movie));
        EXPECT_EQ(platform::MovieDuration(Movie), 0);
        EXPECT_EQ(platform::MovieVideoWidth(Movie), 0);
        EXPECT_EQ(platform::MoviePosition(Movie), 0);
        platform::StopMovie(Movie);
        platform::FreeMovie(Movie);
        for (const char* library : MovieLibraries) EXPECT_FALSE(Mapped(library)) << library;
        EXPECT_TRUE(platform::MovieFacilityReady());
        for (const char* library : MovieLibraries) EXPECT_TRUE(Mapped(library)) << library;
        EXPECT_TRUE(platform::MovieFacilityReady());
        EXPECT_TRUE(platform::LoadMovie(Movie, SourcePath("samples/torv_clip.mp3")));
        EXPECT_TRUE(platform::IsMovie(Movie));
        return;
    }
    RunThisTestInAChild({});
}

// Without its module (here a copy of the program in a folder of its own), the facility is off and
// says why in the developers' log, every load fails as without GStreamer, and GStreamer is never
// loaded.
TEST(MovieFacility, WithoutItsModuleTheFacilityIsOffAndEveryLoadFails) {
    if (std::getenv("TORV_MOVIE_CHILD")) {
        platform::InitMovieFacility();
        platform::OpenMovieFacility();
        platform::PrepareMovieFacility();
        EXPECT_FALSE(platform::MovieFacilityReady());
        EXPECT_FALSE(platform::LoadMovie(Movie, SourcePath("samples/torv_clip.mp3")));
        EXPECT_FALSE(platform::IsMovie(Movie));
        EXPECT_EQ(platform::MovieDuration(Movie), 0);
        EXPECT_FALSE(Mapped("libgstreamer-1.0.so"));
        return;
    }
    const std::string alone = TemporaryDirectory() + "/movie_tests";
    std::filesystem::copy_file("/proc/self/exe", alone);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    const ProcessResult result = RunProgram({alone, "--gtest_filter=" + suite + "." + test},
                                            {"TORV_MOVIE_CHILD=1", "QT_LOGGING_RULES=torv.movie=true"}, 60);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("no movies: no module torvview-movies.so beside the program"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("torv_clip.mp3: not loaded, the movie facility is off"), std::string::npos)
        << result.output;
}

std::size_t LoudStretch(const std::vector<std::int16_t>& samples, std::size_t frames, int level,
                        std::size_t fromFrame = 0);

// True when the process has GStreamer's plugin of that file name loaded.
bool GStreamerPluginLoaded(const std::string& file) { return Mapped("/gstreamer-1.0/" + file); }

bool GStreamerLoaded() { return Mapped("libgstreamer-1.0.so"); }

bool AnyWindowVisible() {
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) { return w->isVisible(); });
}


std::vector<std::string> PrivateSoundServerEnvironment() {
    std::string failure;
    const std::string server = PrivateSoundServer(&failure);
    EXPECT_FALSE(server.empty()) << failure;
    return {"PULSE_SERVER=" + server};
}

// The browser's warm-up ahead of its first movie: GStreamer, its decoders and its sound output are
// loaded before anything is asked, and nothing of it is seen or heard.
TEST(MovieFacility, PreparingLoadsTheBackendAndDecodersAheadUnseenAndUnheard) {
    if (!std::getenv("TORV_MOVIE_CHILD")) return RunThisTestInAChild(PrivateSoundServerEnvironment());
    SoundRecorder recorder(std::getenv("PULSE_SERVER"), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    platform::InitMovieFacility();
    ASSERT_FALSE(GStreamerPluginLoaded("libgstlibav.so"));
    ASSERT_FALSE(GStreamerLoaded());
    platform::PrepareMovieFacility();
    EXPECT_TRUE(PumpUntil([] { return GStreamerPluginLoaded("libgstlibav.so"); }, 10000)) << "the decoders";
    EXPECT_TRUE(PumpUntil([] { return GStreamerPluginLoaded("libgstpulseaudio.so"); }, 10000)) << "the sound output";
    // A fixed pause, the point: the muted player goes on for a few tenths of a second, unheard.
    PumpFor(2000);
    EXPECT_FALSE(AnyWindowVisible());
    // The idle null sink sends its monitor nothing; whatever went through it was silence.
    const std::vector<std::int16_t> samples = recorder.Samples();
    EXPECT_LE(PeakLevel(samples, 0, samples.size() / 2), 200) << "silent all along";
    EXPECT_TRUE(platform::MovieFacilityReady());
}

// A movie opened while the warm-up is at any of its steps loads, plays and is heard, and with no
// working backend the warm-up leaves every load failing.
struct WarmUpMoment {
    const char* name;
    std::function<void()> wait;  // from the warm-up's start to the load
};

const WarmUpMoment WarmUpMoments[] = {
    {"while_the_check_runs", [] {}},
    // The plugins load in turn, playback's among the first and libav's last.
    {"while_its_plugins_load", [] { PumpUntil([] { return GStreamerPluginLoaded("libgstplayback.so"); }, 10000); }},
    // The muted player starts at the next tick after libav and plays for a few tenths of a
    // second: a fixed pause, the point, lands the load inside it.
    {"while_its_player_plays", [] {
         PumpUntil([] { return GStreamerPluginLoaded("libgstlibav.so"); }, 10000);
         PumpFor(100);
     }},
};

std::ostream& operator<<(std::ostream& out, const WarmUpMoment& moment) { return out << moment.name; }

class LoadDuringTheWarmUp : public ::testing::TestWithParam<WarmUpMoment> {};

TEST_P(LoadDuringTheWarmUp, LoadsAndIsHeard) {
    if (!std::getenv("TORV_MOVIE_CHILD")) return RunThisTestInAChild(PrivateSoundServerEnvironment());
    const std::string movie = Make("clip.avi", Picture("testsrc") + Tone() + Length() + "-c:v mpeg4 -q:v 8 -c:a pcm_s16le -ar 44100");
    SoundRecorder recorder(std::getenv("PULSE_SERVER"), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    platform::InitMovieFacility();
    platform::PrepareMovieFacility();
    GetParam().wait();
    ASSERT_TRUE(platform::LoadMovie(Movie, movie));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), Width);
    EXPECT_EQ(platform::MovieDuration(Movie), FramesPerSecond * Seconds);
    platform::OpenWindow(Window, 0, 0, 640, 480, "movie window", platform::WindowHidden);
    platform::PlayMovie(Movie, Window);
    EXPECT_TRUE(PumpUntil([] { return platform::MoviePosition(Movie) > 10; }, StartBound)) << "it plays";
    EXPECT_TRUE(PumpUntil([&] { return LoudStretch(recorder.Samples(), 4410, 1000) != std::string::npos; }, StartBound))
        << "and is heard";
    platform::FreeMovie(Movie);
    platform::CloseWindow(Window);
}

INSTANTIATE_TEST_SUITE_P(Moments, LoadDuringTheWarmUp, ::testing::ValuesIn(WarmUpMoments),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that are no movie, and damaged ones: refused, within a few seconds, and the movie loaded
// before is gone either way.
struct BadFile {
    const char* name;
    std::function<std::string()> make;
};

std::string Damaged(const std::string& name, const std::string& source, std::size_t keep, std::size_t garbage) {
    std::string bytes;
    {
        std::FILE* in = std::fopen(source.c_str(), "rb");
        if (in) {
            char buffer[4096];
            std::size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
            std::fclose(in);
        }
    }
    bytes.resize(std::min(keep, bytes.size()));
    std::mt19937 random(7);
    for (std::size_t i = 0; i < garbage; ++i) bytes.push_back(static_cast<char>(random()));
    const std::string path = TemporaryDirectory() + "/" + name;
    WriteFile(path, bytes);
    return path;
}

const BadFile BadFiles[] = {
    {"text_named_avi", [] {
         const std::string path = TemporaryDirectory() + "/notes.avi";
         WriteFile(path, "These are notes, not a movie.\nSecond line.\n");
         return path;
     }},
    {"empty_mpg", [] {
         const std::string path = TemporaryDirectory() + "/empty.mpg";
         WriteFile(path, "");
         return path;
     }},
    {"avi_garbled_after_its_signature", [] { return Damaged("garbled.avi", Fixtures().avi, 12, 60000); }},
    {"mpg_garbled_after_its_signature", [] { return Damaged("garbled.mpg", Fixtures().mpg, 4, 60000); }},
    {"avi_cut_inside_its_header", [] { return Damaged("cut.avi", Fixtures().avi, 600, 0); }},
    {"wav_garbled_after_its_header", [] { return Damaged("garbled.wav", Fixtures().wav, 12, 60000); }},
    {"missing_file", [] { return TemporaryDirectory() + "/no such movie.avi"; }},
    {"avi_garbled_in_a_pack", [] { return Packed(Damaged("garbled.avi", Fixtures().avi, 12, 60000)); }},
    {"avi_cut_inside_its_header_in_a_pack", [] { return Packed(Damaged("cut.avi", Fixtures().avi, 600, 0)); }},
    {"empty_mpg_in_a_pack", [] {
         const std::string path = TemporaryDirectory() + "/empty.mpg";
         WriteFile(path, "");
         return Packed(path);
     }},
    {"entry_missing_from_its_pack", [] {
         const std::string inside = Packed(Fixtures().wav);
         return inside.substr(0, inside.rfind('/')) + "/no such clip.wav";
     }},
    {"encrypted_entry", [] {
         const std::string pack = TemporaryDirectory() + "/locked.zip";
         WriteFile(pack, ZipBytes({{"clip.mpg", "\x00\x00\x01\xba not really", false, true}}));
         return pack + "/clip.mpg";
     }},
    {"named_pipe_without_a_writer", [] {
         const std::string path = TemporaryDirectory() + "/pipe.mpg";
         ::mkfifo(path.c_str(), 0600);
         return path;
     }},
    {"folder_named_avi", [] {
         const std::string path = TemporaryDirectory() + "/folder.avi";
         std::filesystem::create_directories(path);
         return path;
     }},
};

class Refused : public MovieTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(Refused, LoadFailsSoonAndLeavesNothingLoaded) {
    const std::string path = GetParam().make();
    ASSERT_TRUE(Load(Fixtures().wav));
    const auto start = Clock::now();
    EXPECT_FALSE(Load(path));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(7));
    EXPECT_FALSE(platform::IsMovie(Movie));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), 0);
    EXPECT_EQ(platform::MovieDuration(Movie), 0);
    // The facility is still usable afterwards.
    ASSERT_TRUE(Load(Fixtures().wav));
}

INSTANTIATE_TEST_SUITE_P(Files, Refused, ::testing::ValuesIn(BadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Messages go on while a load waits: a timer keeps ticking into the window callback.
int g_ticks = 0;
std::function<void()> g_onTick;

std::intptr_t CountTicks(int window, unsigned message, std::uintptr_t, std::intptr_t) {
    if (window != Window || message != platform::WM_TIMER) return platform::NotHandled;
    ++g_ticks;
    if (g_onTick) g_onTick();
    return 0;
}

// The head of a movie, then a gigabyte of nothing (a sparse file): the framework reads on through
// it for longer than a load may take.
const std::string& EndlessFile() {
    static const std::string path = [] {
        const std::string made = Damaged("endless.avi", Fixtures().avi, 4096, 0);
        std::filesystem::resize_file(made, std::uintmax_t{1} << 30);
        return made;
    }();
    return path;
}

class Loading : public MovieTest {
protected:
    void SetUp() override {
        MovieTest::SetUp();
        g_ticks = 0;
        g_onTick = nullptr;
        platform::SetWindowCallback(CountTicks);
        platform::SetTimer(Window, 1, 20);
    }
    void TearDown() override {
        platform::KillTimer(Window, 1);
        g_onTick = nullptr;
        MovieTest::TearDown();
    }
};

TEST_F(Loading, TimerTicksWhileAFileThatNeverBecomesReadyIsWaitedFor) {
    const std::string path = EndlessFile();
    const auto start = Clock::now();
    EXPECT_FALSE(Load(path));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(waited, 1000) << "this file is one the framework keeps reading; pick another";
    EXPECT_LT(waited, 7000) << "given up on within a few seconds";
    // A 20 ms timer: at least half its ticks, had the loop been blocked there would be none.
    EXPECT_GE(g_ticks, waited / 40) << "waited " << waited << " ms";
}

TEST_F(Loading, TimerTicksWhileAMovieLoads) {
    const auto start = Clock::now();
    ASSERT_TRUE(Load(Fixtures().mpg));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (waited >= 200) {
        EXPECT_GE(g_ticks, waited / 40) << "waited " << waited << " ms";
    }
    EXPECT_TRUE(platform::IsMovie(Movie));
}

TEST_F(Loading, FreeFromACallbackDuringTheLoadCancelsIt) {
    g_onTick = [] { platform::FreeMovie(Movie); };
    const auto start = Clock::now();
    EXPECT_FALSE(Load(EndlessFile()));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "given up at once";
    EXPECT_FALSE(platform::IsMovie(Movie));
    g_onTick = nullptr;
    ASSERT_TRUE(Load(Fixtures().mpg));
}

TEST_F(Loading, LoadFromACallbackDuringTheLoadWins) {
    bool once = false;
    g_onTick = [&] {
        if (once) return;
        once = true;
        EXPECT_TRUE(platform::LoadMovie(Movie, Fixtures().wav));
    };
    EXPECT_FALSE(Load(EndlessFile())) << "overtaken by the load inside the callback";
    ASSERT_TRUE(platform::IsMovie(Movie));
    EXPECT_EQ(platform::MovieVideoWidth(Movie), -1) << "the clip loaded from the callback stays";
    EXPECT_EQ(platform::MovieDuration(Movie), 2000);
}

// The level (root mean square of the left channel) of the first 0.3 s of tone heard unbroken on
// the sink after `moment`; 0 while there is none.
double ToneLevelAfter(const SoundRecorder& recorder, SoundRecorder::Clock::time_point moment) {
    constexpr std::size_t Block = SoundRecorder::FramesPerBlock, Blocks = 30;
    const auto times = recorder.BlockTimes();
    const auto samples = recorder.Samples();
    std::size_t run = 0;
    for (std::size_t block = 0; block < times.size() && (block + 1) * Block * 2 <= samples.size(); ++block) {
        run = times[block] >= moment && PeakLevel(samples, block * Block, Block) > 100 ? run + 1 : 0;
        if (run < Blocks) continue;
        double sum = 0;
        for (std::size_t i = (block + 1 - Blocks) * Block; i < (block + 1) * Block; ++i)
            sum += static_cast<double>(samples[2 * i]) * samples[2 * i];
        return std::sqrt(sum / static_cast<double>(Blocks * Block));
    }
    return 0;
}

// The wave-out volume moved while a clip is being opened (as the Volume bar moves it, from a
// timer's tick): the clip plays at the new level, as the sink hears it against full level.
TEST_F(Loading, AVolumeSetWhileTheClipLoadsIsTheLevelItPlaysAt) {
    platform::SetTimer(Window, 1, 1);  // ticks inside the load's short wait
    bool changedDuringTheLoad = false;
    g_onTick = [&] {
        if (changedDuringTheLoad || platform::IsMovie(Movie)) return;
        platform::WaveOutSetVolume(0x3fff'3fffu);  // a quarter: position 2048 of the Volume bar
        changedDuringTheLoad = true;
    };
    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    ASSERT_TRUE(Load(Fixtures().wav));
    g_onTick = nullptr;
    ASSERT_TRUE(changedDuringTheLoad) << "the timer ticked while the clip was being opened";
    platform::PlayMovie(Movie, Window);
    const auto played = SoundRecorder::Clock::now();
    double quiet = 0, loud = 0;
    ASSERT_TRUE(PumpUntil([&] { return (quiet = ToneLevelAfter(recorder, played)) > 0; }, StartBound)) << "heard";
    // Full level while it plays; what the server already holds plays out first.
    const auto raised = SoundRecorder::Clock::now();
    platform::WaveOutSetVolume(0xffff'ffffu);
    ASSERT_TRUE(PumpUntil([&] { return (loud = ToneLevelAfter(recorder, raised + 500ms)) > 0; }, StartBound));
    EXPECT_NEAR(20 * std::log10(quiet / loud), 20 * std::log10(16383.0 / 65535.0), 1.0) << quiet << " against " << loud;
}

// The picture on each window system: drawn by the toolkit offscreen, and by GStreamer's X sink
// into a window of its own on X (a private X server, in a child), where it is read back off the
// server as a user sees it.
struct WindowSystem {
    const char* name;
    bool x;
};

const WindowSystem WindowSystems[] = {{"offscreen", false}, {"x", true}};
std::ostream& operator<<(std::ostream& out, const WindowSystem& system) { return out << system.name; }

class PictureTest : public MovieTest, public ::testing::WithParamInterface<WindowSystem> {
protected:
    void SetUp() override {
        if (GetParam().x && !std::getenv("TORV_MOVIE_CHILD")) return;
        MovieTest::SetUp();
        platform::ShowWindow(Window);
        window_ = platform::WindowWidget(Window);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (window_) MovieTest::TearDown();
    }
    // True in the parent of an X case, which has run the case in its child.
    bool RanInAChild() {
        if (!GetParam().x || std::getenv("TORV_MOVIE_CHILD")) return false;
        XDisplay display;
        EXPECT_TRUE(display.ready) << display.failure;
        // The toolkit's X platform has libxkbcommon-x11 hand strndup a name without a terminating
        // zero, which a sanitized build's strndup reads one byte past: that check is off there.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        if (display.ready)
            RunThisTestInAChild({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name, "PULSE_SERVER=" + PrivateSoundServer(),
                                 std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":intercept_strndup=0"});
        return true;
    }
    // The window's client area as it is shown.
    QImage Shown() const {
        if (!GetParam().x) return window_->grab().toImage();
        std::vector<std::uint32_t> pixels = ScreenLooker("").Look(0, 0, window_->width(), window_->height(),
                                                                  static_cast<std::uint32_t>(window_->winId()));
        if (pixels.size() != static_cast<std::size_t>(window_->width()) * static_cast<std::size_t>(window_->height()))
            return {};
        return QImage(reinterpret_cast<const uchar*>(pixels.data()), window_->width(), window_->height(),
                      QImage::Format_RGB32)
            .copy();
    }
    QRgb ShownAt(int x, int y) const {
        const QImage shot = Shown();
        return shot.valid(x, y) ? shot.pixel(x, y) : 0;
    }
    QWidget* window_ = nullptr;
};

bool Reddish(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }
bool Bluish(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60; }

// The picture is drawn in the window at the place given, at its size, follows a move and goes
// with the movie.
TEST_P(PictureTest, IsShownInTheWindowWhereItIsPlaced) {
    if (RanInAChild()) return;
    ASSERT_TRUE(Load(Fixtures().red));
    platform::PlaceMovie(Movie, 202, 28, Width, Height);
    platform::PlayMovie(Movie, Window);
    QImage shot;
    ASSERT_TRUE(PumpUntil(
        [&] {
            shot = Shown();
            return Reddish(shot.pixel(202 + Width / 2, 28 + Height / 2));
        },
        StartBound));
    EXPECT_TRUE(Reddish(shot.pixel(202, 28)));
    EXPECT_TRUE(Reddish(shot.pixel(202 + Width - 1, 28 + Height - 1)));
    EXPECT_FALSE(Reddish(shot.pixel(201, 28 + Height / 2))) << "nothing left of the area";
    EXPECT_FALSE(Reddish(shot.pixel(202 + Width, 28 + Height / 2))) << "nothing right of it";
    EXPECT_FALSE(Reddish(shot.pixel(202 + Width / 2, 28 + Height))) << "nothing below it";

    // Moved elsewhere: it follows.
    platform::PlaceMovie(Movie, 10, 300, Width, Height);
    ASSERT_TRUE(PumpUntil(
        [&] {
            shot = Shown();
            return Reddish(shot.pixel(10 + Width / 2, 300 + Height / 2)) &&
                   !Reddish(shot.pixel(202 + Width / 2, 28 + Height / 2));
        },
        StartBound));

    // Freed: the picture goes with it.
    platform::FreeMovie(Movie);
    EXPECT_TRUE(PumpUntil([&] { return !Reddish(ShownAt(10 + Width / 2, 300 + Height / 2)); }, StartBound));
}

// The browser's Play after Pause opens the movie, which plays it, and moves it on at once: its
// first frame is not shown where the movie does not go on from, at any look until the place it
// goes on from shows.
TEST_P(PictureTest, AMoveRightAfterTheFirstPlayDoesNotShowTheFirstFrame) {
    if (RanInAChild()) return;
    const std::string movie = Make("red_then_blue.avi", "-f lavfi -i color=c=red:size=160x120:rate=25:duration=1 -f lavfi "
                                                        "-i color=c=blue:size=160x120:rate=25:duration=1 -filter_complex "
                                                        "[0:v][1:v]concat=n=2:v=1:a=0[v] -map [v] -c:v mpeg4 -q:v 2");
    ASSERT_TRUE(Load(movie));
    platform::PlaceMovie(Movie, 202, 28, Width, Height);
    platform::PlayMovie(Movie, Window);
    platform::SeekMovie(Movie, platform::MovieDuration(Movie) * 3 / 4);
    bool redSeen = false;
    EXPECT_TRUE(PumpUntil(
        [&] {
            const QRgb pixel = ShownAt(202 + Width / 2, 28 + Height / 2);
            redSeen = redSeen || Reddish(pixel);
            return Bluish(pixel);
        },
        StartBound))
        << "it goes on in the blue half";
    EXPECT_FALSE(redSeen);
}

// The window goes first, taking the picture area with it: the movie plays on, unseen, and shows
// in the next window it is played in.
TEST_P(PictureTest, ClosingTheWindowFirstLeavesTheMovieUsable) {
    if (RanInAChild()) return;
    ASSERT_TRUE(Load(Fixtures().red));
    platform::PlaceMovie(Movie, 202, 28, Width, Height);
    platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PlaysPast(0));
    platform::CloseWindow(Window);
    ASSERT_TRUE(PlaysPast(platform::MoviePosition(Movie))) << "it plays on";
    platform::OpenWindow(Window, 0, 0, 640, 480, "movie window", platform::WindowHidden);
    platform::ShowWindow(Window);
    window_ = platform::WindowWidget(Window);
    platform::PlaceMovie(Movie, 0, 0, Width, Height);
    platform::PlayMovie(Movie, Window);
    EXPECT_TRUE(PlaysPast(0));
    EXPECT_TRUE(PumpUntil([&] { return Reddish(ShownAt(Width / 2, Height / 2)); }, StartBound)) << "in the new window";
}

INSTANTIATE_TEST_SUITE_P(OnEachWindowSystem, PictureTest, ::testing::ValuesIn(WindowSystems),
                         [](const auto& info) { return std::string(info.param.name); });

// The load decoded the first frame; the first play shows it at once, before the framework has
// started, instead of an empty area until then. (Offscreen: no event is handled in between, so
// nothing new can have come from the framework.)
TEST_F(MovieTest, TheFirstPlayShowsTheFirstFrameAtOnce) {
    ASSERT_TRUE(Load(Fixtures().red));
    platform::ShowWindow(Window);
    platform::PlaceMovie(Movie, 202, 28, Width, Height);
    QWidget* window = platform::WindowWidget(Window);
    ASSERT_NE(window, nullptr);
    platform::PlayMovie(Movie, Window);
    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(Reddish(shot.pixel(202 + Width / 2, 28 + Height / 2)));
    EXPECT_TRUE(Reddish(shot.pixel(202, 28)));
    EXPECT_TRUE(Reddish(shot.pixel(202 + Width - 1, 28 + Height - 1)));
    EXPECT_TRUE(PlaysPast(0));
}

// The frequency of the left channel from the median period between rising zero crossings (placed
// between samples by interpolation): a skip in the sound spoils one period, not the answer.
double Frequency(const std::vector<std::int16_t>& samples, std::size_t firstFrame, std::size_t frames) {
    std::vector<double> crossings, periods;
    for (std::size_t i = firstFrame + 1; i < firstFrame + frames && 2 * i < samples.size(); ++i) {
        const double before = samples[2 * (i - 1)], after = samples[2 * i];
        if (before < 0 && after >= 0) crossings.push_back(static_cast<double>(i - 1) + before / (before - after));
    }
    for (std::size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
    if (periods.size() < 10) return 0;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return 44100.0 / periods[periods.size() / 2];
}

// The first frame from which `frames` frames in a row are louder than `level`; npos when none.
std::size_t LoudStretch(const std::vector<std::int16_t>& samples, std::size_t frames, int level, std::size_t fromFrame) {
    constexpr std::size_t Block = SoundRecorder::FramesPerBlock;
    std::size_t run = 0;
    for (std::size_t block = fromFrame / Block; (block + 1) * Block * 2 <= samples.size(); ++block) {
        run = PeakLevel(samples, block * Block, Block) > level ? run + Block : 0;
        if (run >= frames) return (block + 1) * Block - run;
    }
    return std::string::npos;
}

// The last `frames` recorded were quiet.
bool QuietAtTheEnd(const std::vector<std::int16_t>& samples, std::size_t frames = 4410) {
    return samples.size() / 2 >= frames && PeakLevel(samples, samples.size() / 2 - frames, frames) <= 200;
}

// The ways a play starts: the first after the load, Play after Stop, and the browser's Play after
// Pause (the file opened again, moved to where it was paused and resumed).
enum class Start { AfterTheLoad, AfterStop, AfterPause };

struct StartWay {
    const char* name;
    Start start;
};

const StartWay StartWays[] = {{"after_the_load", Start::AfterTheLoad},
                              {"after_stop", Start::AfterStop},
                              {"after_pause", Start::AfterPause}};
std::ostream& operator<<(std::ostream& out, const StartWay& way) { return out << way.name; }

class Sound : public MovieTest, public ::testing::WithParamInterface<std::tuple<Kind, StartWay>> {
protected:
    const Kind& kind() const { return std::get<0>(GetParam()); }
    Start start() const { return std::get<1>(GetParam()).start; }
};

// Every play is heard, a fifth of a second of its tone unbroken, and stops with Pause.
TEST_P(Sound, ToneIsHeardOnTheSinkAndStopsWithPause) {
    const std::string file = FileOf(kind());
    ASSERT_TRUE(Load(file));
    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    PumpFor(200);  // a fixed pause, the point: loaded, nothing is heard
    ASSERT_EQ(LoudStretch(recorder.Samples(), 4410, 1000), std::string::npos) << "silent before playing";
    const auto quiet = [&] { return PumpUntil([&] { return QuietAtTheEnd(recorder.Samples()); }, StartBound); };

    std::size_t from = 0;  // the first frame recorded after the play that counts began
    if (start() != Start::AfterTheLoad) {
        // A first play, heard, then stopped or paused. The monitor hands its recording on late and
        // in bursts: once the first play's tone and a third of a second of silence after it have
        // come, all of the first play is behind `from`. By then the first play may have got far
        // into the file, so the reopened movie is moved to a quarter of a second in, as Play
        // after Pause moves it to where it was paused.
        platform::PlayMovie(Movie, Window);
        ASSERT_TRUE(PumpUntil([&] { return LoudStretch(recorder.Samples(), 4410, 1000) != std::string::npos; }, StartBound))
            << "the first play";
        if (start() == Start::AfterStop)
            platform::StopMovie(Movie);
        else
            platform::PauseMovie(Movie);
        ASSERT_TRUE(PumpUntil([&] { return QuietAtTheEnd(recorder.Samples(), 14700); }, StartBound))
            << "stopped: what the server held plays out";
        from = recorder.Samples().size() / 2;
        if (start() == Start::AfterPause) {
            ASSERT_TRUE(Load(file));
            platform::PlayMovie(Movie, Window);
            platform::SeekMovie(Movie, kind().picture ? FramesPerSecond / 4 : 250);
            platform::ResumeMovie(Movie);
        }
    }
    if (start() != Start::AfterPause) platform::PlayMovie(Movie, Window);
    ASSERT_TRUE(PumpUntil([&] { return LoudStretch(recorder.Samples(), 8820, 1000, from) != std::string::npos; },
                          StartBound))
        << "a fifth of a second of the tone";
    const auto samples = recorder.Samples();
    const std::size_t heard = LoudStretch(samples, 8820, 1000, from);
    EXPECT_NEAR(Frequency(samples, heard + 441, 7938), ToneHz, 10);

    platform::PauseMovie(Movie);
    // What the server had already taken plays out; then half a second, the point, stays silent.
    ASSERT_TRUE(quiet());
    const std::size_t paused = recorder.Samples().size() / 2;
    PumpFor(500);
    const auto later = recorder.Samples();
    ASSERT_GT(later.size() / 2, paused + 4410);
    EXPECT_LE(PeakLevel(later, paused, later.size() / 2 - paused), 200) << "paused: silent";
}

INSTANTIATE_TEST_SUITE_P(Files, Sound, ::testing::Combine(::testing::ValuesIn(Kinds), ::testing::ValuesIn(StartWays)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
