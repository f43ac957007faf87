// The built program on hostile files, as a user would start it, on a private X server and sound
// server: each file leads to exactly the messages and window it should, and the program ends with
// exit code 0 within the time-out and the memory limit.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <png.h>
#include <tiffio.h>

#include "hostile_fixtures.h"
#include "on_display_test.h"
#include "picture_fixtures.h"
#include "program_launcher.h"
#include "run_follower.h"
#include "screenshots.h"
#include "sound_server.h"
#include "test_support.h"

namespace torvtest {
namespace {

const std::string AppTitle = "TORVView Vantle";
const std::string CouldNotLoad = "Could not load image!";
const Shown PlayerWindow = WindowShown("TORVmod", 197, 78);

// A page of the embedded font: 80 columns of 9 pixels, rows of 16.
constexpr int PageWidth = 720;
constexpr int RowHeight = 16;
// X makes no window side longer than this; a taller page gets a window this tall.
constexpr int LargestWindowSide = 32767;
// Far above what any of these runs needs (about 250 MB with a page window 32767 pixels tall, 60 MB
// otherwise): a run that takes more has run away.
constexpr long PeakResidentLimitKb = 512 * 1024;

Shown PageWindow(int rows) {
    return WindowShown(AppTitle, PageWidth, std::min(std::max(rows, 25) * RowHeight, LargestWindowSide));
}

Shown TooLarge(int rows) {
    return MessageBoxShown("Error", "Text was to large, lines: " + std::to_string(rows) + "/512");
}

Shown LoadingFailed(const std::string& error) { return MessageBoxShown("BassMOD Error", "Error loading: " + error); }

bool LibopenmptLoads(const std::string& bytes) {
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (module) openmpt_module_destroy(module);
    return module != nullptr;
}

struct Case {
    std::string name;  // the file's name, which decides how the program takes it
    std::string bytes;
    std::vector<Shown> expected;
};

// Address space the program may take: several times what it needs, so that a runaway allocation
// fails in the program instead of taking the machine.
constexpr long long ProgramAddressSpace = 2LL << 30;

class HostileFiles : public OnDisplayTest {
protected:
    void SetUp() override {
        OnDisplayTest::SetUp();
        if (HasFatalFailure()) return;
        std::string failure;
        sound_ = PrivateSoundServer(&failure);
        ASSERT_FALSE(sound_.empty()) << failure;
        files_ = TemporaryDirectory();
    }

    // Runs the program on `path` with a home of its own and follows it to its end.
    ProgramRun RunOn(const std::string& path, std::size_t closeAfter, std::size_t mostShown, int timeoutSeconds,
                     const std::function<bool(const std::string&)>& shownInFull = {}) {
        const pid_t program = StartProgramOnDisplay(
            *display_, PrivateHome(),
            {.arguments = {path}, .soundServer = sound_, .addressSpace = ProgramAddressSpace});
        if (program < 0) {
            ADD_FAILURE() << "the program could not be started";
            return {};
        }
        return FollowToTheEnd(*display_, program, closeAfter, mostShown, timeoutSeconds, shownInFull);
    }

    // The program shows exactly what is expected and ends with exit code 0, in time and memory.
    void ExpectOutcome(const std::string& path, const std::vector<Shown>& expected, int timeoutSeconds = 60) {
        const ProgramRun run = RunOn(path, expected.size(), expected.size() + 3, timeoutSeconds);
        EXPECT_EQ(run.shown, expected);
        ExpectCleanEnd(run.ending);
    }

    void ExpectCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = files_ + "/" + c.name;
            WriteFile(path, c.bytes);
            ExpectOutcome(path, c.expected);
        }
    }

    static void ExpectCleanEnd(const Ending& ending) {
        EXPECT_FALSE(ending.timedOut) << "the program was still running at the time-out";
        EXPECT_EQ(ending.exitCode, 0);
        EXPECT_LT(ending.peakResidentKb, PeakResidentLimitKb) << "peak resident memory in kB";
    }

    std::string sound_;
    std::string files_;
};

constexpr std::size_t TenMegabytes = 10 * 1024 * 1024;
constexpr std::uint32_t Seed = 20240607;

TEST_F(HostileFiles, TenMegabytesOfRandomTextAreReportedAsTooLargeAndShown) {
    const std::string bytes = WithoutEscapeAndEnd(RandomBytes(Seed, TenMegabytes));
    const int rows = RowsOfPlainText(bytes);
    ASSERT_EQ(rows, 32767) << "ten megabytes hold far more rows than the 16-bit row can count";
    const std::string path = files_ + "/random.ans";
    WriteFile(path, bytes);
    ExpectOutcome(path, {TooLarge(rows), PageWindow(rows)});
}

// Where a message box can come from while random bytes with escape sequences are drawn.
bool IsInterpreterMessage(const Shown& shown, bool last) {
    if (!shown.messageBox) return false;
    const std::string& text = shown.text;
    const std::string unknownStart = "Unknown char: ", unknownEnd = "), get teh code right";
    if (shown.title == "Error") return text.rfind("Text was to large, lines: ", 0) == 0;
    if (shown.title != AppTitle) return false;
    if (text.rfind(unknownStart, 0) == 0 && text.size() >= unknownStart.size() + unknownEnd.size() &&
        text.compare(text.size() - unknownEnd.size(), unknownEnd.size(), unknownEnd) == 0)
        return true;
    if (text == "Unused Color 8, someone is not following standards") return true;
    // The fatal ones end the program, so they can only come last.
    const std::vector<std::string> fatal = {"Unused Color Command, someone is stupid", "Underline/Blue not supported",
                                            "Reversed Text not supported",
                                            "Invisible Text not supported and deprecated"};
    return last && (std::find(fatal.begin(), fatal.end(), text) != fatal.end() ||
                    text.rfind("Unknown Color Command: ", 0) == 0);
}

// Random escape sequences are mostly unknown bytes, each with its message; a SUB or a fatal colour
// code ends the page within the first kilobytes. Whichever comes first, every box must be one the
// interpreter shows, and the program must end.
TEST_F(HostileFiles, TenMegabytesOfRandomBytesWithEscapesEndAfterTheirMessages) {
    const std::string path = files_ + "/random-escapes.ans";
    WriteFile(path, RandomBytes(Seed, TenMegabytes));
    constexpr std::size_t MostBoxes = 200;

    const ProgramRun run = RunOn(path, 0, MostBoxes, 240);
    ASSERT_FALSE(run.shown.empty()) << "random escape sequences hold unknown bytes";
    ASSERT_LT(run.shown.size(), MostBoxes) << "the program did not end after " << MostBoxes << " boxes";
    for (std::size_t i = 0; i < run.shown.size(); ++i) {
        const bool last = i + 1 == run.shown.size();
        if (last && !run.shown[i].messageBox) {
            EXPECT_EQ(run.shown[i].title, AppTitle);
            EXPECT_EQ(run.shown[i].width, PageWidth);
        } else {
            EXPECT_TRUE(IsInterpreterMessage(run.shown[i], last)) << "#" << i << ": " << run.shown[i];
        }
    }
    ExpectCleanEnd(run.ending);
}

TEST_F(HostileFiles, ParametersOfAMillionDigitsKeepTheirFirstAndLastCharacters) {
    const std::string million = "\x1b[";
    const std::vector<Case> cases = {
        // Last "8": the warning, then the page; first "3": still a foreground.
        {"warning.ans", million + "3" + std::string(1000000, '1') + "8m",
         {MessageBoxShown(AppTitle, "Unused Color 8, someone is not following standards"), PageWindow(0)}},
        // First "6": no colour command.
        {"six.ans", million + "6" + std::string(1000000, '0') + "1m",
         {MessageBoxShown(AppTitle, "Unknown Color Command: 6")}},
        // A million zeros and a 1 is no attribute "1"; its first character is "0".
        {"zeros.ans", million + std::string(1000000, '0') + "1m",
         {MessageBoxShown(AppTitle, "Unknown Color Command: 0")}},
        // A count of a million nines moves the cursor as far down as it goes.
        {"down.ans", million + std::string(1000000, '9') + "B", {TooLarge(32767), PageWindow(32767)}},
        // A million parameters; the last one is empty.
        {"parameters.ans", [] {
             std::string bytes = "\x1b[";
             for (int i = 0; i < 1000000; ++i) bytes += "31;";
             return bytes + "m";
         }(),
         {MessageBoxShown(AppTitle, "Unknown Color Command: ")}},
    };
    ExpectCases(cases);
}

std::string Lines(int count, const std::string& line) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += line + "\r\n";
    return bytes;
}

TEST_F(HostileFiles, PagesOfMoreThan511RowsAreReportedThenShown) {
    const std::vector<Case> cases = {
        {"511.ans", Lines(511, "x"), {PageWindow(511)}},
        {"512.ans", Lines(512, "x"), {TooLarge(512), PageWindow(512)}},
        {"600.ans", Lines(600, "x"), {TooLarge(600), PageWindow(600)}},
        // 160 characters wrap once, and the CR in column 80 wraps again before its own row.
        {"wrapped.asc", Lines(200, std::string(160, 'x')), {TooLarge(600), PageWindow(600)}},
        // Ten TABs reach column 80 too.
        {"tabs.nfo", Lines(300, std::string(10, '\t')), {TooLarge(600), PageWindow(600)}},
    };
    for (const Case& c : cases) ASSERT_EQ(RowsOfPlainText(c.bytes), c.expected.back().height / RowHeight) << c.name;
    ExpectCases(cases);
}

TEST_F(HostileFiles, PicturesClaimingHugeSizesOrCutShortAreRefused) {
    using namespace picturetest;
    const QImage detail = DetailPicture(13, 7, Alpha::None);
    const std::string tiff = TiffBytes(detail, COMPRESSION_NONE);
    const std::string jpeg = ToolkitBytes(BlockPicture(48, 32), "jpeg");
    const std::vector<Shown> refused = {MessageBoxShown(AppTitle, CouldNotLoad)};
    ExpectCases({
        {"huge.png", WithPngSize(PngBytes(detail, {PNG_COLOR_TYPE_RGB, 8, false}), 100000, 100000), refused},
        {"huge.tif", WithTiffTag(WithTiffTag(tiff, TIFFTAG_IMAGEWIDTH, 100000), TIFFTAG_IMAGELENGTH, 100000),
         refused},
        {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), refused},
    });
}

// libopenmpt plays these as far as they go, so the player does: its window and no message.
TEST_F(HostileFiles, ModulesDeclaringMorePatternsThanTheyHoldOrCutShortPlay) {
    std::vector<Case> cases;
    for (ModuleFormat format : AllModuleFormats) {
        const std::string module = WriteModule(format, DemoSong("hostile"));
        const std::string extension = FormatExtension(format);
        cases.push_back({"declared." + extension, WithPatternsBeyondTheEnd(format, module), {PlayerWindow}});
        cases.push_back({"cut." + extension, CutInsideFirstPattern(format, module), {PlayerWindow}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LibopenmptLoads(c.bytes)) << "libopenmpt refuses it";
        const std::string path = files_ + "/" + c.name;
        WriteFile(path, c.bytes);
        // The window stays open until its scope shows a trace: the module has loaded, and a box
        // saying it could not would have come before.
        const ProgramRun run = RunOn(path, c.expected.size(), c.expected.size() + 3, 60, [&](const std::string& window) {
            return ScopeTracePixels(Screenshot(*display_, WindowGeometryOf(*display_, window), home_ + "/player.png")) > 0;
        });
        EXPECT_EQ(run.shown, c.expected);
        EXPECT_TRUE(run.windowsShownInFull) << "the player's scope showed no trace";
        ExpectCleanEnd(run.ending);
    }
}

TEST_F(HostileFiles, EmptyFilesOfEveryExtension) {
    std::vector<Case> cases;
    for (const char* extension : {"ans", "asc", "nfo", "txt", "diz"})
        cases.push_back({std::string("empty.") + extension, "", {PageWindow(0)}});
    for (const char* extension : {"tif", "jpg", "jpeg", "bmp", "gif", "png"})
        cases.push_back({std::string("empty.") + extension, "", {MessageBoxShown(AppTitle, CouldNotLoad)}});
    for (const char* extension : {"xm", "mod", "it", "s3m"})
        cases.push_back({std::string("empty.") + extension, "", {PlayerWindow, LoadingFailed("Unsupported Format")}});
    ExpectCases(cases);
}

// What each kind of file leads to when it cannot be opened: the text page and the picture have
// nothing to show, and the module library cannot open the file.
struct Unopenable {
    std::string extension;
    std::vector<Shown> expected;
};
const std::vector<Unopenable> UnopenableCases = {
    {"ans", {MessageBoxShown(AppTitle, CouldNotLoad)}},
    {"png", {MessageBoxShown(AppTitle, CouldNotLoad)}},
    {"xm", {PlayerWindow, LoadingFailed("Can't Open the File")}},
};

TEST_F(HostileFiles, DirectoriesAndPipesNamedLikeFilesCannotBeOpened) {
    for (const Unopenable& c : UnopenableCases) {
        const std::string directory = files_ + "/directory." + c.extension;
        const std::string pipe = files_ + "/pipe." + c.extension;
        ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        for (const std::string& path : {directory, pipe}) {
            SCOPED_TRACE(path);
            // Nothing writes to the pipe: a program that waits for a writer never ends.
            ExpectOutcome(path, c.expected);
        }
    }
}

// Contents that each kind would show if it could be read.
std::string LoadableContent(const std::string& extension) {
    if (extension == "xm") return WriteXm(DemoSong("unreadable"));
    if (extension == "png")
        return picturetest::PngBytes(picturetest::DetailPicture(5, 5, picturetest::Alpha::None),
                                     {PNG_COLOR_TYPE_RGB, 8, false});
    return "text";
}

TEST_F(HostileFiles, FilesWithoutReadPermissionCannotBeOpened) {
    const std::string probe = files_ + "/probe";
    WriteFile(probe, "x");
    chmod(probe.c_str(), 0);
    if (ProgramCouldRead(probe))
        GTEST_SKIP() << "the program would run with privileges that read any file, and they cannot be dropped here";

    for (const Unopenable& c : UnopenableCases) {
        const std::string path = files_ + "/unreadable." + c.extension;
        SCOPED_TRACE(path);
        WriteFile(path, LoadableContent(c.extension));
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        ExpectOutcome(path, c.expected);
    }
}

}  // namespace
}  // namespace torvtest
