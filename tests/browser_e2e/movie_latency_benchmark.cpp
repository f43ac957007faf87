// How soon a movie is seen and heard in the browser, read off the screen and the null sink's
// monitor as a user meets it, beside ffplay opening the same file in the same run:
//
//   open    Return on the movie in the folder tree, to its picture moving and its sound on the sink;
//   pause   Play after Pause, to the picture moving again and the sound back;
//   stop    Play after Stop, the same.
//
// Goal: each at most 0.3 s. Not a test: run it by hand, on a machine as quiet as can be.
//
//     build/tests/browser_e2e/movie_latency_benchmark [runs] [movie file or -] [other torvview]
//
// (default 3 runs). Without a file, or with "-", a 6-second 320 x 240 MPEG-4 AVI with a 1 kHz tone
// is made with ffmpeg. With another build's program, both are measured in each run, by turns. The
// picture counts as moving once two looks 40 ms apart differ; the sound as back once a 10 ms block
// of the monitor is loud. Both clocks start at the key press or click (at ffplay's start for it).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "browser_on_display.h"
#include "polling.h"
#include "processes.h"
#include "program_launcher.h"
#include "screen_looker.h"
#include "screenshots.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"
#include "x_display.h"

namespace {

using namespace torvtest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int LoudPeak = 2000;  // the tone is near full scale; the quiet sink stays near 0
constexpr auto GiveUp = 10s;
constexpr int MovieWidth = 320, MovieHeight = 240;

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// From `start`, when the area first shows a picture that moves: the first of two looks 40 ms apart
// that differ in more than 1% of their pixels, and is not one colour. Nothing within GiveUp.
std::optional<double> UntilMoving(const ScreenLooker& screen, const Area& area, Clock::time_point start) {
    std::vector<std::uint32_t> before;
    Clock::time_point beforeTime;
    std::optional<double> moving;
    const auto looked = [&] {
        const Clock::time_point now = Clock::now();
        std::vector<std::uint32_t> look = screen.Look(area.x, area.y, area.width, area.height);
        const bool oneColour =
            look.empty() || std::all_of(look.begin(), look.end(), [&](std::uint32_t p) { return p == look[0]; });
        if (!oneColour && !before.empty() && before.size() == look.size()) {
            std::size_t differing = 0;
            for (std::size_t i = 0; i < look.size(); ++i) differing += look[i] != before[i];
            if (differing * 100 > look.size()) {
                moving = Milliseconds(beforeTime - start).count();
                return true;
            }
        }
        if (oneColour) before.clear();
        else if (before.empty() || now - beforeTime >= 40ms) {
            before = std::move(look);
            beforeTime = now;
        }
        return false;
    };
    PollUntil(looked, std::chrono::duration_cast<std::chrono::milliseconds>(start + GiveUp - Clock::now()), 5ms);
    return moving;
}

// When each loud block since `start` reached the monitor, in order.
std::vector<Clock::time_point> LoudBlocksSince(const SoundRecorder& recorder, Clock::time_point start) {
    const std::vector<std::int16_t> samples = recorder.Samples();
    const std::vector<Clock::time_point> times = recorder.BlockTimes();
    const std::size_t blocks = std::min(times.size(), samples.size() / (2 * SoundRecorder::FramesPerBlock));
    std::vector<Clock::time_point> loud;
    for (std::size_t b = 0; b < blocks; ++b)
        if (times[b] >= start && PeakLevel(samples, b * SoundRecorder::FramesPerBlock, SoundRecorder::FramesPerBlock) > LoudPeak)
            loud.push_back(times[b]);
    return loud;
}

// When the first loud block since `start` reached the monitor; nothing yet: none.
std::optional<double> HeardSince(const SoundRecorder& recorder, Clock::time_point start) {
    const std::vector<Clock::time_point> loud = LoudBlocksSince(recorder, start);
    if (loud.empty()) return std::nullopt;
    return Milliseconds(loud.front() - start).count();
}

// From `start`, when the first loud block reached the monitor. Nothing within GiveUp.
std::optional<double> UntilHeard(const SoundRecorder& recorder, Clock::time_point start) {
    std::optional<double> heard;
    PollUntil([&] { return (heard = HeardSince(recorder, start)).has_value(); },
              std::chrono::duration_cast<std::chrono::milliseconds>(start + GiveUp - Clock::now()));
    return heard;
}

// From `start`, waits until the monitor has heard `length` of loud sound.
void UntilHeardFor(const SoundRecorder& recorder, Clock::time_point start, std::chrono::milliseconds length) {
    const auto wanted = static_cast<std::size_t>(length / 10ms);  // a block is 10 ms
    PollUntil([&] { return LoudBlocksSince(recorder, start).size() >= wanted; }, GiveUp, 20ms);
}

// The processor time `program` has used so far, in clock ticks; -1 once it is gone.
long long CpuTicks(pid_t program) {
    std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // Fields 14 and 15, counted after the command's closing parenthesis.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoll(field);
        if (index == 15) {
            system = std::stoll(field);
            break;
        }
    }
    return user + system;
}

// Waits until `program` has used no processor time for a tenth of a second: it is at rest.
void UntilAtRest(pid_t program) {
    long long before = CpuTicks(program);
    PollUntil(
        [&] {
            const long long now = CpuTicks(program);
            const bool still = now == before;
            before = now;
            return still;
        },
        GiveUp, 100ms);
}

// Waits until the monitor has been quiet for a quarter of a second: the last sound has played out.
void UntilQuiet(const SoundRecorder& recorder) {
    const Clock::time_point from = Clock::now();
    PollUntil([&] { return Clock::now() - from >= 250ms && !HeardSince(recorder, Clock::now() - 250ms); }, GiveUp);
}

struct Figures {
    std::map<std::string, std::vector<double>> seen, heard;
    void Add(const std::string& what, std::optional<double> picture, std::optional<double> sound) {
        seen[what].push_back(picture.value_or(-1));
        heard[what].push_back(sound.value_or(-1));
    }
};

// Both at once: the picture on this thread, the sound already being recorded.
std::pair<std::optional<double>, std::optional<double>> SeenAndHeard(const ScreenLooker& screen, const Area& area,
                                                                     const SoundRecorder& recorder,
                                                                     Clock::time_point start) {
    const std::optional<double> seen = UntilMoving(screen, area, start);
    return {seen, UntilHeard(recorder, start)};
}

bool RunBrowser(const std::string& binary, const XDisplay& display, const ScreenLooker& screen,
                const SoundRecorder& recorder, const std::string& folder, const std::string& home, Figures& figures) {
    setenv("TORV_BINARY", binary.c_str(), 1);
    const pid_t program = StartProgramOnDisplay(display, home, {.folder = folder, .soundServer = PrivateSoundServer()});
    WindowGeometry window = WaitForBrowser(display, 30000, 842, 529);
    if (window.id.empty()) {
        std::fprintf(stderr, "the browser's window did not appear\n");
        return false;
    }
    std::vector<int> buttons;
    PollUntil([&] { return (buttons = ToolBarButtonCentres(Screenshot(display, window, home + "/start.png"), 119)).size() == 5; },
              GiveUp, 100ms);
    if (buttons.size() != 5) {
        std::fprintf(stderr, "no tool bar of five buttons\n");
        return false;
    }
    const int play = buttons[1], pause = buttons[2], stop = buttons[3], buttonRow = 12;
    // The start folder is selected; the movie is the entry below it.
    PressKeys(display, window, "Down");
    // The clock starts on a program at rest.
    UntilAtRest(program);
    UntilQuiet(recorder);

    Clock::time_point start = Clock::now();
    PressKeys(display, window, "Return");
    const Area area{window.x + 202 + 20, window.y + 28 + 20, MovieWidth - 40, MovieHeight - 40};
    auto [seen, heard] = SeenAndHeard(screen, area, recorder, start);
    figures.Add("open", seen, heard);
    window = WindowGeometryOf(display, window.id);

    // A second of playing heard, the button, the sound played out, then Play.
    for (const auto& [what, button] : {std::pair{"play after pause", pause}, {"play after stop", stop}}) {
        UntilHeardFor(recorder, start, 1000ms);
        ClickAt(display, window, button, buttonRow);
        UntilQuiet(recorder);
        start = Clock::now();
        ClickAt(display, window, play, buttonRow);
        std::tie(seen, heard) = SeenAndHeard(screen, area, recorder, start);
        figures.Add(what, seen, heard);
    }

    kill(program, SIGTERM);
    WaitForEnd(program, 10);
    return true;
}

void RunFfplay(const XDisplay& display, const ScreenLooker& screen, const SoundRecorder& recorder,
               const std::string& movie, Figures& figures) {
    UntilQuiet(recorder);
    const Clock::time_point start = Clock::now();
    const pid_t player =
        StartProcess({"ffplay", "-autoexit", "-loglevel", "error", "-left", "0", "-top", "0", movie},
                     {"DISPLAY=" + display.name, "PULSE_SERVER=" + PrivateSoundServer(), "SDL_AUDIODRIVER=pulseaudio"});
    // Its window is looked for while the clock runs: finding it is part of the wait.
    std::vector<std::string> ids;
    PollUntil([&] { return !(ids = VisibleWindowIds(display, player)).empty(); }, GiveUp, 5ms);
    std::optional<double> seen;
    if (!ids.empty()) {
        const WindowGeometry window = WindowGeometryOf(display, ids.front());
        seen = UntilMoving(screen, {window.x + 20, window.y + 20, window.width - 40, window.height - 40}, start);
    }
    figures.Add("open", seen, UntilHeard(recorder, start));
    kill(player, SIGTERM);
    WaitForEnd(player, 10);
}

std::string Summary(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return "-";
    if (values.front() < 0) return "never (in some runs)";
    char text[96];
    std::snprintf(text, sizeof text, "median %6.0f ms (%4.0f to %4.0f)", values[values.size() / 2], values.front(),
                  values.back());
    return text;
}

void Print(const char* who, const Figures& figures) {
    std::printf("%s\n", who);
    for (const char* what : {"open", "play after pause", "play after stop"}) {
        if (!figures.seen.count(what)) continue;
        std::printf("  %-17s picture %s   sound %s   (goal at most 300 ms)\n", what, Summary(figures.seen.at(what)).c_str(),
                    Summary(figures.heard.at(what)).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("TORV_BINARY", TORV_BINARY_PATH, 0);
    setenv("TORV_SOURCE_DIR", TORV_SOURCE, 0);
    std::string failure;
    if (PrivateSoundServer(&failure).empty()) {
        std::fprintf(stderr, "no sound server: %s\n", failure.c_str());
        return 1;
    }
    const std::string folder = TemporaryDirectory();
    std::string movie = folder + "/movie.avi";
    if (argc > 2 && std::string(argv[2]) != "-") {
        movie = folder + "/" + std::filesystem::path(argv[2]).filename().string();
        std::filesystem::copy_file(argv[2], movie);
    } else if (std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                            "sine=frequency=1000:sample_rate=44100 -t 6 -c:v mpeg4 -q:v 4 -c:a pcm_s16le '" +
                            movie + "'")
                               .c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the movie\n");
        return 1;
    }
    XDisplay display;
    if (!display.ready) {
        std::fprintf(stderr, "no display: %s\n", display.failure.c_str());
        return 1;
    }
    ScreenLooker screen(display.name);
    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    if (!screen.Ready() || !recorder.Recording()) {
        std::fprintf(stderr, "cannot look at the screen or listen to the sink\n");
        return 1;
    }
    std::vector<std::string> binaries = {BuiltProgram()};
    if (argc > 3) binaries.push_back(argv[3]);
    std::vector<Figures> browsers(binaries.size());
    Figures ffplay;
    for (int run = 0; run < runs; ++run) {
        // Each build takes the first turn every other run.
        for (std::size_t turn = 0; turn < binaries.size(); ++turn) {
            const std::size_t b = (turn + static_cast<std::size_t>(run)) % binaries.size();
            if (!RunBrowser(binaries[b], display, screen, recorder, folder, PrivateHome(), browsers[b])) return 1;
        }
        RunFfplay(display, screen, recorder, movie, ffplay);
    }
    for (std::size_t b = 0; b < binaries.size(); ++b) Print(("browser " + binaries[b]).c_str(), browsers[b]);
    Print("ffplay -autoexit", ffplay);
    return 0;
}
