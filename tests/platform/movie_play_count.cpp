// Counts the plays of movies and clips that a user would meet silent or still: many plays in a row
// in one process, each kind of file and each way the browser starts one (opening it, Play after
// Stop, Play after Pause), and a Play the moment the end is reached, beside a CPU hog on every core. The sound is read on a private null
// sink's monitor and the picture off a private X server, as the user meets them.
//
//     build/tests/platform/movie_play_count [plays of each] [--no-hog] [--only "play at the end"]
//
// (default 50 of each kind opened, and 50 of each way of Play, shared out among the kinds). Not a
// test: a tool run by hand, before and after a change to the movie facility.
// A play counts as silent when no tenth of a second of its tone reaches the monitor within the
// deadline, and as still when the picture area shows no change within it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include <QPoint>
#include <QWidget>

#include "platform/core/process.h"
#include "platform/media/movies.h"
#include "platform/ui/application.h"
#include "platform/ui/window_internals.h"
#include "platform/ui/windows.h"
#include "processes.h"
#include "screen_looker.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"
#include "x_display.h"

namespace {

using namespace torvtest;
using Clock = std::chrono::steady_clock;

constexpr int Movie = 0;
constexpr int Window = 1;
constexpr int Width = 160, Height = 120;
constexpr int PreviewX = 202, PreviewY = 28;  // where the browser places the picture
constexpr int LoudPeak = 1000;
constexpr int QuietPeak = 200;
constexpr std::size_t HeardBlocks = 10;  // a tenth of a second of the tone
// Long enough for a play on a machine whose every core is busy; a play that never starts fails.
constexpr int DeadlineMilliseconds = 8000;

struct Kind {
    const char* name;
    std::string arguments;  // ffmpeg's, for three seconds of it
    bool picture;
    std::string file{};
};

std::string PatternAndTone(const std::string& codecs) {
    return "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=44100 -ac 2 -t 3 " +
           codecs;
}

std::vector<Kind> Kinds() {
    return {
        {"avi", PatternAndTone("-c:v mpeg4 -q:v 8 -c:a pcm_s16le -ar 44100"), true},
        {"mpg", PatternAndTone("-c:v mpeg1video -b:v 200k -c:a mp2 -b:a 64k"), true},
        {"mpeg", PatternAndTone("-c:v mpeg2video -b:v 300k -c:a mp2 -b:a 64k -f vob"), true},
        {"mp3", "-f lavfi -i sine=frequency=1000:sample_rate=44100 -ac 2 -t 3 -c:a libmp3lame -b:a 64k", false},
        {"wav", "-f lavfi -i sine=frequency=1000:sample_rate=44100 -ac 2 -t 3 -c:a pcm_s16le", false},
    };
}

enum class Way { Open, PlayAfterStop, PlayAfterPause, PlayAtTheEnd };
const char* NameOf(Way way) {
    switch (way) {
    case Way::Open: return "open";
    case Way::PlayAfterStop: return "play after stop";
    case Way::PlayAfterPause: return "play after pause";
    case Way::PlayAtTheEnd: return "play at the end";
    }
    return "";
}

// What one play showed: its tone, and its picture moving.
struct Play {
    bool heard = false, moved = false;
};

class Counter {
public:
    explicit Counter(const ScreenLooker& screen) : screen_(screen) {}

    // Opens the file as the browser does: loaded, placed where it has a picture, and played.
    bool Open(const Kind& kind) {
        if (!platform::LoadMovie(Movie, kind.file)) return false;
        if (platform::MovieVideoHeight(Movie) > 0)
            platform::PlaceMovie(Movie, PreviewX, PreviewY, platform::MovieVideoWidth(Movie),
                                 platform::MovieVideoHeight(Movie));
        platform::PlayMovie(Movie, Window);
        return true;
    }

    // One play the way given, from a movie freed and the sink quiet.
    Play Once(const Kind& kind, Way way) {
        platform::FreeMovie(Movie);
        SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
        UntilQuiet(recorder);
        if (way == Way::PlayAfterStop || way == Way::PlayAfterPause) {
            // Played a while first, then stopped or paused, and the sink quiet again.
            if (!Open(kind)) return {};
            Watch(recorder, kind, Clock::now());
            PumpFor(300);
            int saved = 0;
            if (way == Way::PlayAfterStop) {
                platform::StopMovie(Movie);
            } else {
                saved = platform::MoviePosition(Movie);
                platform::PauseMovie(Movie);
            }
            UntilQuiet(recorder);
            const auto start = Clock::now();
            if (way == Way::PlayAfterStop) {
                platform::PlayMovie(Movie, Window);
            } else {
                // The browser's Play after Pause: the file opened again, moved to where it was
                // paused and resumed.
                if (!Open(kind)) return {};
                if (platform::MoviePosition(Movie) == 0 && saved > 0) {
                    platform::SeekMovie(Movie, saved);
                    platform::ResumeMovie(Movie);
                }
            }
            return Watch(recorder, kind, start);
        }
        if (way == Way::PlayAtTheEnd) {
            // Played from near its end until it stops there, and played again that moment.
            if (!Open(kind)) return {};
            Watch(recorder, kind, Clock::now());
            platform::SeekMovie(Movie, platform::MovieDuration(Movie) * 9 / 10);
            PumpUntil([] { return platform::MoviePosition(Movie) == 0; }, DeadlineMilliseconds);
            const auto start = Clock::now();
            platform::PlayMovie(Movie, Window);
            return Watch(recorder, kind, start);
        }
        const auto start = Clock::now();
        if (!Open(kind)) return {};
        return Watch(recorder, kind, start);
    }

private:
    // Until the tone is heard after `start` and the picture (if any) has moved, or the deadline.
    Play Watch(const SoundRecorder& recorder, const Kind& kind, Clock::time_point start) {
        Play play;
        play.moved = !kind.picture;
        QWidget* client = platform::WindowClientArea(Window);
        const QPoint at = client->mapToGlobal(QPoint(PreviewX + 20, PreviewY + 20));
        std::vector<std::uint32_t> first;
        PumpUntil(
            [&] {
                if (!play.heard) play.heard = HeardSince(recorder, start);
                if (!play.moved) {
                    const std::vector<std::uint32_t> look = screen_.Look(at.x(), at.y(), Width - 40, Height - 40);
                    if (first.empty()) first = look;
                    else play.moved = !look.empty() && look != first;
                }
                return play.heard && play.moved;
            },
            DeadlineMilliseconds);
        return play;
    }

    static bool HeardSince(const SoundRecorder& recorder, Clock::time_point start) {
        const std::vector<std::int16_t> samples = recorder.Samples();
        const std::vector<Clock::time_point> times = recorder.BlockTimes();
        const std::size_t blocks = std::min(times.size(), samples.size() / (2 * SoundRecorder::FramesPerBlock));
        std::size_t run = 0;
        for (std::size_t b = 0; b < blocks; ++b) {
            const bool loud =
                times[b] >= start &&
                PeakLevel(samples, b * SoundRecorder::FramesPerBlock, SoundRecorder::FramesPerBlock) > LoudPeak;
            run = loud ? run + 1 : 0;
            if (run >= HeardBlocks) return true;
        }
        return false;
    }

    // Until the last 300 ms the monitor recorded were quiet: what the server held has played out.
    static void UntilQuiet(const SoundRecorder& recorder) {
        constexpr std::size_t Blocks = 30;
        PumpUntil(
            [&] {
                const std::vector<std::int16_t> samples = recorder.Samples();
                const std::size_t blocks = samples.size() / (2 * SoundRecorder::FramesPerBlock);
                if (blocks < Blocks) return false;
                const std::size_t from = (blocks - Blocks) * SoundRecorder::FramesPerBlock;
                return PeakLevel(samples, from, Blocks * SoundRecorder::FramesPerBlock) <= QuietPeak;
            },
            DeadlineMilliseconds);
    }

    const ScreenLooker& screen_;
};

}  // namespace

int main(int argc, char** argv) {
    int plays = 50;
    bool hog = true;
    std::string only;  // one way's name, or every way
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-hog") == 0) hog = false;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else plays = std::max(1, std::atoi(argv[i]));
    }
    setenv("TORV_SOURCE_DIR", TORV_SOURCE, 0);
    XDisplay display;
    std::string failure;
    if (!display.ready || PrivateSoundServer(&failure).empty() || !UsePrivateSoundServer()) {
        std::fprintf(stderr, "no display or sound server: %s%s\n", display.failure.c_str(), failure.c_str());
        return 1;
    }
    setenv("DISPLAY", display.name.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    platform::InitPlatform(argc, argv);

    std::vector<Kind> kinds = Kinds();
    for (Kind& kind : kinds) {
        kind.file = TemporaryDirectory() + "/movie." + kind.name;
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel fatal -y " + kind.arguments + " '" + kind.file + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", kind.file.c_str());
            return 1;
        }
    }
    ScreenLooker screen(display.name);
    if (!screen.Ready()) {
        std::fprintf(stderr, "cannot look at the screen\n");
        return 1;
    }
    platform::InitMovieFacility();
    platform::OpenMovieFacility();
    if (!platform::MovieFacilityReady()) {
        std::fprintf(stderr, "the movie facility is off\n");
        return 1;
    }
    platform::OpenWindow(Window, 0, 0, 640, 480, "movie plays", platform::WindowCaption);
    platform::ShowWindow(Window);
    PumpFor(500);
    const pid_t stress =
        hog ? StartProcess({"stress-ng", "--cpu", std::to_string(std::thread::hardware_concurrency()), "--quiet"}, {})
            : -1;

    Counter counter(screen);
    std::printf("%d plays of each, %s\n", plays, hog ? "beside stress-ng on every core" : "without a CPU hog");
    int silentAll = 0, stillAll = 0;
    for (const Way way : {Way::Open, Way::PlayAfterStop, Way::PlayAfterPause, Way::PlayAtTheEnd}) {
        if (!only.empty() && only != NameOf(way)) continue;
        // Opening counts `plays` of each kind; the ways of Play count `plays` each in all, shared out.
        const int shares = static_cast<int>(kinds.size());
        const int each = way == Way::Open ? plays : (plays + shares - 1) / shares;
        for (const Kind& kind : kinds) {
            int silent = 0, still = 0;
            const auto began = Clock::now();
            for (int i = 0; i < each; ++i) {
                const Play play = counter.Once(kind, way);
                silent += !play.heard;
                still += !play.moved;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
            std::printf("  %-17s %-5s %3d plays: %3d silent, %3d still   (%.0f s)\n", NameOf(way), kind.name, each,
                        silent, still, seconds);
            std::fflush(stdout);
            silentAll += silent;
            stillAll += still;
        }
    }
    std::printf("all: %d silent, %d still\n", silentAll, stillAll);
    if (stress > 0) {
        kill(stress, SIGTERM);
        WaitForEnd(stress, 10);
    }
    platform::FreeMovie(Movie);
    RemoveTemporaryDirectories();
    std::fflush(nullptr);
    std::_Exit(silentAll + stillAll == 0 ? 0 : 2);
}
