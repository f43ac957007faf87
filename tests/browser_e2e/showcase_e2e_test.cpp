// tools/run.sh as the README shows it: with no file and no display, it runs the browser in samples/
// on a virtual display and saves a screenshot. The screenshot must show the sample page, opened from
// inside the sample pack, in the preview, the sample module's status text and the small scope's
// trace, and the sound server's sink must hear the module while it runs.
#include <filesystem>
#include <string>

#include <QImage>

#include "app/install_font.h"
#include "browser_on_display.h"
#include "platform/draw/images.h"
#include "shell/shared_state.h"
#include "sound_recorder.h"
#include "sound_server.h"
#include "test_support.h"
#include "textart/page_renderer.h"
#include "textart/page_renderer_testing.h"

namespace torvtest {
namespace {

constexpr int ScopeX = 121, ScopeY = 2, ScopeWidth = 122, ScopeHeight = 22;

// The rows of the small scope's box that its white trace reaches; -1 when the box holds anything
// but black and white.
int TraceRows(const QImage& shot) {
    int rows = 0;
    for (int y = ScopeY; y < ScopeY + ScopeHeight; ++y) {
        bool traced = false;
        for (int x = ScopeX; x < ScopeX + ScopeWidth; ++x) {
            const QRgb pixel = shot.pixel(x, y) & 0xFFFFFF;
            if (pixel == 0xFFFFFF) traced = true;
            else if (pixel != 0) return -1;
        }
        rows += traced;
    }
    return rows;
}

TEST(Showcase, RunWithoutAFileShowsTheSamplePageAndPlaysTheSampleModule) {
    // The sample page as this build renders it.
    InstallTextFont();
    ASSERT_EQ(Cell.height, 16);
    ResetPageState();
    ASSERT_NE(RenderPage(SourcePath("samples/torv.ans")), 0u);
    const QImage page = platform::ImagePixels(PageImage)->convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(page.width(), 720);

    const std::string shotPath = SourcePath("build/screenshot.png");
    std::filesystem::remove(shotPath);
    SoundRecorder recorder(PrivateSoundServer(), NullSinkMonitor);
    ASSERT_TRUE(recorder.Recording()) << recorder.failure;
    // No display, as on a server; sound to the private server's sink; a data folder of its own, so
    // that the engine is the one this build made.
    const ProcessResult run = RunProgram({"/bin/bash", SourcePath("tools/run.sh")},
                                         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                          "PULSE_SERVER=" + PrivateSoundServer(), "XDG_DATA_HOME=" + TemporaryDirectory()},
                                         300);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("run: the program ended with exit code 0"), std::string::npos) << run.output;

    const QImage shot = QImage(QString::fromStdString(shotPath), "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull()) << "no screenshot at " << shotPath << "\n" << run.output;
    ASSERT_EQ(shot.size(), QSize(922, 529)) << "not the browser with a standard page";
    EXPECT_EQ(PreviewDifferences(shot, page, 0, 480), 0) << "the preview is not the sample page";
    EXPECT_GT(StatusInk(shot), 300) << "the status bar does not name the playing module";
    EXPECT_GE(TraceRows(shot), 3) << "the small scope shows no moving trace";

    const std::vector<std::int16_t> heard = recorder.Samples();
    EXPECT_GT(PeakLevel(heard, 0, heard.size() / 2), 2000) << "the sink did not hear the module";
}

}  // namespace
}  // namespace torvtest
