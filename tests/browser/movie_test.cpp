// Movies and audio clips in the browser, on files ffmpeg makes: the layout they get, the Position
// bar and its timer, Pause, Play and Stop as the picture shows them, the Volume bar as the sink
// hears it, and the switches to a module or a picture.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include "browser/browser_events.h"
#include "browser/browser_state.h"
#include "browser/open_file.h"
#include "browser_test_support.h"
#include "modplay/sound_ring.h"
#include "pack_fixtures.h"
#include "platform/core/messages.h"
#include "platform/draw/images.h"
#include "platform/media/movies.h"
#include "platform/media/wave_out.h"
#include "platform/ui/controls.h"
#include "platform/ui/window_internals.h"
#include "platform/ui/windows.h"
#include "player_test_support.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"

namespace {

using namespace torvtest;

// 160 x 120 at 25 frames a second with a tone, or the tone alone; four seconds each.
void MakeWithFfmpeg(const std::string& path, const std::string& arguments) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel fatal -y " + arguments + " '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class BrowserMovieTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        platform::InitMovieFacility();
        ASSERT_TRUE(platform::MovieFacilityReady());
        MakeWithFfmpeg(FolderPath("clip.mpg"),
                       "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 "
                       "-t 4 -c:v mpeg1video -b:v 200k -c:a mp2 -b:a 64k");
        MakeWithFfmpeg(FolderPath("sound.wav"), "-f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t 4 -c:a pcm_s16le");
        WriteInFolder("broken.avi", "RIFF\x10\x00\x00\x00" "AVI LIST but nothing that plays");
        WriteInFolder("tune.mod", MelodyModuleBytes("Tune"));
        WriteInFolder("picture.bmp", RowColouredPicture(50, 40));
    }
    void TearDown() override {
        platform::WaveOutSetVolume(0xffff'ffffu);  // the level is the process's, for every test
        BrowserTest::TearDown();
    }
    // Two seconds of one colour, then two of another, with a tone: what the picture shows tells
    // which half of the movie plays.
    std::string TwoColourMovie(const std::string& name, const std::string& first, const std::string& second) {
        const std::string path = FolderPath(name);
        MakeWithFfmpeg(path, "-f lavfi -i color=c=" + first + ":size=160x120:rate=25:duration=2 -f lavfi -i color=c=" +
                                 second + ":size=160x120:rate=25:duration=2 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                                 "-filter_complex [0:v][1:v]concat=n=2:v=1:a=0[v] -map [v] -map 2:a -ac 2 -t 4 "
                                 "-c:v mpeg4 -q:v 2 -c:a pcm_s16le -ar 44100");
        return path;
    }
};

bool Advancing() {
    const int first = platform::MoviePosition(Browser::Movie);
    return first >= 0 && PumpUntil([first] { return platform::MoviePosition(Browser::Movie) > first; }, 2000);
}

TEST_F(BrowserMovieTest, AMoviePlaysAtItsSizeWithThePositionBarFollowingIt) {
    StartBrowser();
    Open(FolderPath("clip.mpg"));
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_EQ(BrowserState.MovieActive, 1);
    EXPECT_EQ(BrowserState.PreviewShown, 0);
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 160 + 202);
    EXPECT_EQ(platform::WindowClientHeight(Browser::Window), 120 + 49);
    EXPECT_EQ(platform::ControlToolTip(Browser::PositionBar), "Position");
    EXPECT_EQ(platform::TrackBarPosition(Browser::PositionBar), 1);
    ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Browser::Movie) > 10; }, 5000)) << "it plays";

    // The timer's tick puts the fraction on the bar; the bar's own notification then only clears
    // the mark and does not seek.
    platform::DispatchMessage(Browser::Window, platform::WM_TIMER, Browser::PositionTimer);
    const int duration = platform::MovieDuration(Browser::Movie);
    EXPECT_NEAR(duration, 100, 6) << "about four seconds of 25 frames";
    EXPECT_NEAR(platform::TrackBarPosition(Browser::PositionBar), platform::MoviePosition(Browser::Movie) * 100 / duration, 3);
    EXPECT_EQ(BrowserState.PositionMark, 0.0f) << "cleared by the bar's notification";

    // The user moves the bar: the movie goes there.
    platform::SetTrackBarPosition(Browser::PositionBar, 50);
    EXPECT_GE(platform::MoviePosition(Browser::Movie), 50 * duration / 100);
    EXPECT_TRUE(Advancing()) << "and goes on playing";
}

TEST_F(BrowserMovieTest, PauseSavesThePlaceAndPlayGoesOnFromItStopRewinds) {
    StartBrowser();
    Open(FolderPath("clip.mpg"));
    ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Browser::Movie) > 25; }, 5000));
    HandleToolBarButton(Browser::PauseButton);
    const int saved = BrowserState.SavedMoviePosition;
    EXPECT_GT(saved, 25);
    EXPECT_EQ(platform::MoviePosition(Browser::Movie), -1);

    HandleToolBarButton(Browser::PlayButton);
    EXPECT_EQ(BrowserState.SavedMoviePosition, 0);
    EXPECT_EQ(BrowserState.MovieActive, 1);
    EXPECT_TRUE(Advancing());
    EXPECT_GE(platform::MoviePosition(Browser::Movie), saved - 2) << "continues near where it was paused";

    // Pausing twice saves -1: Play then starts from the beginning.
    HandleToolBarButton(Browser::PauseButton);
    HandleToolBarButton(Browser::PauseButton);
    EXPECT_EQ(BrowserState.SavedMoviePosition, -1);
    QElapsedTimer sincePlay;
    sincePlay.start();
    HandleToolBarButton(Browser::PlayButton);
    ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Browser::Movie) > 0; }, 5000));
    // From the beginning: no further in than the 25 frames a second since Play allow, give or take
    // ten frames of start-up. The bound follows the clock, which a loaded machine stretches.
    const int position = platform::MoviePosition(Browser::Movie);
    EXPECT_LE(position, static_cast<int>(sincePlay.elapsed() * 25 / 1000) + 10) << "after " << sincePlay.elapsed() << " ms";

    HandleToolBarButton(Browser::StopButton);
    EXPECT_EQ(platform::MoviePosition(Browser::Movie), 0);
    EXPECT_EQ(BrowserState.MovieActive, 1) << "stopped, still loaded";
}

TEST_F(BrowserMovieTest, AnAudioClipTakesTheStandardLayoutAndItsBarDoesNotSeek) {
    StartBrowser();
    Open(FolderPath("sound.wav"));
    EXPECT_EQ(BrowserState.MovieActive, 1);
    EXPECT_EQ(platform::MovieVideoHeight(Browser::Movie), -1);
    EXPECT_EQ(platform::WindowClientWidth(Browser::Window), 922);
    EXPECT_EQ(platform::WindowClientHeight(Browser::Window), 529);
    ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Browser::Movie) > 300; }, 5000));
    const int before = platform::MoviePosition(Browser::Movie);
    platform::SetTrackBarPosition(Browser::PositionBar, 90);
    EXPECT_LT(platform::MoviePosition(Browser::Movie), before + 1000) << "no seek for a clip without a picture";
}

TEST_F(BrowserMovieTest, AModuleOrAPictureAfterAMovieFreesItAndTheTimerGivesTheBarBack) {
    StartBrowser();
    Open(FolderPath("clip.mpg"));
    ASSERT_EQ(BrowserState.MovieActive, 1);
    Open(FolderPath("tune.mod"));
    EXPECT_EQ(BrowserState.MovieActive, 0);
    EXPECT_FALSE(platform::IsMovie(Browser::Movie) && platform::MovieDuration(Browser::Movie) > 0);
    EXPECT_EQ(BrowserState.ModuleActive, 1);
    platform::DispatchMessage(Browser::Window, platform::WM_TIMER, Browser::PositionTimer);
    EXPECT_EQ(platform::ControlToolTip(Browser::PositionBar), "Amplification");

    Open(FolderPath("clip.mpg"));
    EXPECT_EQ(BrowserState.ModuleActive, 0) << "a movie frees the module";
    EXPECT_EQ(SoundPaused, 1);
    EXPECT_EQ(BrowserState.MovieActive, 1);
    Open(FolderPath("picture.bmp"));
    EXPECT_EQ(BrowserState.MovieActive, 0);
    EXPECT_EQ(BrowserState.PreviewShown, 1);
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(BrowserMovieTest, AMovieThatCannotBeLoadedSaysSoAndLeavesThePicture) {
    StartBrowser();
    Open(FolderPath("picture.bmp"));
    Open(FolderPath("broken.avi"));
    EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{"Error", "Could not load movie"}}));
    EXPECT_EQ(BrowserState.MovieActive, 0);
    EXPECT_EQ(BrowserState.PreviewShown, 1) << "the picture stays shown";
}

// The colour the movie's picture shows at its middle, on the window as it is drawn; its placement
// at (202, 28), 160 x 120, is the browser's.
const char* ShownColour() {
    const QImage shot = platform::WindowClientArea(Browser::Window)->grab().toImage();
    const QRgb pixel = shot.pixel(202 + 80, 28 + 60);
    const struct {
        const char* name;
        int r, g, b;
    } colours[] = {{"red", 255, 0, 0}, {"blue", 0, 0, 255}, {"lime", 0, 255, 0}, {"yellow", 255, 255, 0}, {"black", 0, 0, 0}};
    const char* nearest = "none";
    int best = 3 * 80 * 80;  // further than this from all of them: none
    for (const auto& colour : colours) {
        const int dr = qRed(pixel) - colour.r, dg = qGreen(pixel) - colour.g, db = qBlue(pixel) - colour.b;
        if (dr * dr + dg * dg + db * db < best) {
            best = dr * dr + dg * dg + db * db;
            nearest = colour.name;
        }
    }
    return nearest;
}

// Movies and clips inside a pack open as the same files on disk: the layout, the picture, the
// playing; one that cannot be loaded says so, and the browser goes on.
TEST_F(BrowserMovieTest, MoviesAndClipsInAPackOpenAsTheSameFilesOnDisk) {
    const std::string colours = TwoColourMovie("colours.avi", "red", "blue");
    std::vector<ZipItem> items;
    for (const char* name : {"clip.mpg", "sound.wav", "colours.avi", "broken.avi"}) {
        std::ifstream in(FolderPath(name), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        items.push_back({std::string("media/") + name, bytes, false, false, false, true});
    }
    WriteInFolder("media.zip", ZipBytes(items));
    StartBrowser();
    for (const char* name : {"clip.mpg", "sound.wav", "colours.avi"}) {
        SCOPED_TRACE(name);
        Open(FolderPath(name));
        ASSERT_EQ(BrowserState.MovieActive, 1);
        const int width = platform::WindowClientWidth(Browser::Window);
        const int height = platform::WindowClientHeight(Browser::Window);
        const int duration = platform::MovieDuration(Browser::Movie);
        HandleToolBarButton(Browser::StopButton);

        OpenFileAt(FolderPath(std::string("media.zip/media/") + name));
        EXPECT_TRUE(RecordedBoxes().empty());
        ASSERT_EQ(BrowserState.MovieActive, 1);
        EXPECT_EQ(platform::WindowClientWidth(Browser::Window), width);
        EXPECT_EQ(platform::WindowClientHeight(Browser::Window), height);
        EXPECT_EQ(platform::MovieDuration(Browser::Movie), duration);
        EXPECT_TRUE(PumpUntil([] { return platform::MoviePosition(Browser::Movie) > 10; }, 5000)) << "it plays";
    }
    EXPECT_TRUE(PumpUntil([] { return std::string(ShownColour()) == "red"; }, 2000)) << "the first half's picture";

    OpenFileAt(FolderPath("media.zip/media/broken.avi"));
    EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{"Error", "Could not load movie"}}));
    EXPECT_EQ(BrowserState.MovieActive, 0);
    ClearRecordedBoxes();
    OpenFileAt(FolderPath("media.zip/media/sound.wav"));
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_EQ(BrowserState.MovieActive, 1);
    EXPECT_TRUE(Advancing());
}

// What happens between pausing the first movie (red, then blue) three seconds in and pressing Play;
// then what the picture shows and where the movie is.
enum class Between { Nothing, Stop, SelectSecondMovie, OpenSecondMovie };

struct AfterPause {
    const char* name;
    Between between;
    const char* shown;
    bool fromTheStart;
    const char* never = "";  // a colour no look after Play may show
};

const AfterPause AfterPauses[] = {
    {"nothing_goes_on_where_it_was", Between::Nothing, "blue", false, "red"},
    {"stop_starts_over", Between::Stop, "red", true},
    {"another_movie_selected_starts_at_its_beginning", Between::SelectSecondMovie, "lime", true},
    {"another_movie_opened_starts_at_its_beginning", Between::OpenSecondMovie, "lime", true},
};

class PauseThenPlay : public BrowserMovieTest, public ::testing::WithParamInterface<AfterPause> {};

TEST_P(PauseThenPlay, ThePictureShowsWherePlayGoesOn) {
    TwoColourMovie("first.avi", "red", "blue");
    TwoColourMovie("second.avi", "lime", "yellow");
    StartBrowser();
    Open(FolderPath("first.avi"));
    ASSERT_TRUE(PumpUntil([] { return platform::MoviePosition(Browser::Movie) > 75; }, 6000)) << "three seconds in";
    HandleToolBarButton(Browser::PauseButton);
    ASSERT_TRUE(PumpUntil([] { return std::string(ShownColour()) == "blue"; }, 5000))
        << "paused in the second half, shows " << ShownColour();

    switch (GetParam().between) {
    case Between::Nothing: break;
    case Between::Stop: HandleToolBarButton(Browser::StopButton); break;
    case Between::SelectSecondMovie: ASSERT_TRUE(Select(FolderPath("second.avi"))); break;
    case Between::OpenSecondMovie:
        Open(FolderPath("second.avi"));
        ASSERT_TRUE(PumpUntil([] { return std::string(ShownColour()) == "lime"; }, 5000)) << "the second plays";
        break;
    }
    HandleToolBarButton(Browser::PlayButton);
    bool neverSeen = true;
    EXPECT_TRUE(PumpUntil(
        [&] {
            const std::string colour = ShownColour();
            neverSeen = neverSeen && colour != GetParam().never;
            return colour == GetParam().shown && platform::MoviePosition(Browser::Movie) > 0;
        },
        5000))
        << "shows " << ShownColour();
    EXPECT_TRUE(neverSeen) << GetParam().never << " was shown on the way";
    const int position = platform::MoviePosition(Browser::Movie);
    if (GetParam().fromTheStart)
        EXPECT_LT(position, 50) << "in the first two seconds";
    else
        EXPECT_GE(position, 75) << "from three seconds on";
    EXPECT_TRUE(Advancing()) << "playing";
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseThenPlay, ::testing::ValuesIn(AfterPauses),
                         [](const auto& info) { return std::string(info.param.name); });

// Root mean square of the left channel over frames [first, first + count).
double Rms(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count) {
    double sum = 0;
    for (std::size_t i = first; i < first + count; ++i) sum += static_cast<double>(samples[2 * i]) * samples[2 * i];
    return std::sqrt(sum / static_cast<double>(count));
}

// The first frame that arrived after `moment` from which half a second of tone is heard unbroken
// (no 10 ms block quieter than `floor`); none yet: npos.
constexpr std::size_t HalfSecond = 22050;
std::size_t ToneAfter(const SoundRecorder& recorder, SoundRecorder::Clock::time_point moment, int floor) {
    constexpr std::size_t Block = SoundRecorder::FramesPerBlock;
    const auto times = recorder.BlockTimes();
    const auto samples = recorder.Samples();
    std::size_t run = 0;
    for (std::size_t block = 0; block < times.size() && (block + 1) * Block * 2 <= samples.size(); ++block) {
        run = times[block] >= moment && PeakLevel(samples, block * Block, Block) > floor ? run + 1 : 0;
        if (run * Block >= HalfSecond) return (block + 1 - run) * Block;
    }
    return std::string::npos;
}

TEST_F(BrowserMovieTest, TheVolumeBarSetsTheLevelOfAClipAsTheSinkPlaysIt) {
    StartBrowser();
    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    constexpr auto Settle = std::chrono::milliseconds(500);  // what the server holds plays out first

    // A quarter of the level, set before the clip is opened.
    platform::SetTrackBarPosition(Browser::VolumeBar, 2048);
    Open(FolderPath("sound.wav"));
    ASSERT_EQ(BrowserState.MovieActive, 1);
    const auto opened = SoundRecorder::Clock::now();
    std::size_t quiet = std::string::npos;
    ASSERT_TRUE(PumpUntil([&] { return (quiet = ToneAfter(recorder, opened + Settle, 100)) != std::string::npos; }, 3000))
        << "the tone is heard";

    // Full level, set while it plays.
    const auto raised = SoundRecorder::Clock::now();
    platform::SetTrackBarPosition(Browser::VolumeBar, 8192);
    std::size_t loud = std::string::npos;
    ASSERT_TRUE(PumpUntil([&] { return (loud = ToneAfter(recorder, raised + Settle, 100)) != std::string::npos; }, 3000));
    const auto samples = recorder.Samples();
    const double quietLevel = Rms(samples, quiet, HalfSecond), loudLevel = Rms(samples, loud, HalfSecond);
    ASSERT_GT(loudLevel, 1000) << "the tone at full level";
    // Position 2048 is level 16,383 of 65,535: a quarter, 12.04 dB below.
    const double decibels = 20 * std::log10(quietLevel / loudLevel);
    EXPECT_NEAR(decibels, 20 * std::log10(16383.0 / 65535.0), 1.0) << quietLevel << " against " << loudLevel;
}

}  // namespace
