/*
 * Renders one file into the page image, opens a window of matching size and blocks until that
 * window is closed. The size comes from state the rendering leaves behind, so the page must be
 * rendered first.
 */
#include "viewer.h"

#include "page_renderer.h"
#include "platform/core/messages.h"
#include "platform/core/process.h"
#include "platform/draw/images.h"
#include "platform/ui/controls.h"
#include "platform/ui/windows.h"
#include "shell/exit.h"
#include "shell/file_extension.h"
#include "shell/shared_state.h"
#include "text_cursor.h"

namespace {

constexpr int ViewerWindow = 0;
constexpr int PageView = 0;

}  // namespace

ViewerSize ViewerClientSize(const std::string& fileName) {
    if (IsTextArtExtension(LowerCaseFileExtension(fileName))) {
        // A text page that ends at row 10 still gets 25 rows, 400 pixels with 16-pixel cells; one
        // that ends at row 100 gets 1600.
        const int rows = Cursor.row > StandardPageRows ? Cursor.row : StandardPageRows;
        return {ArtCanvasWidth(), rows * Cell.height};
    }
    return {platform::ImageWidth(PageImage), platform::ImageHeight(PageImage)};
}

void ShowViewer(const std::string& fileName) {
    if (RenderPage(fileName) == 0) ExitWithMessage(AppTitle, "Could not load image!");

    const ViewerSize size = ViewerClientSize(fileName);
    platform::OpenWindow(ViewerWindow, 0, 0, size.width, size.height, AppTitle,
                         platform::WindowCaption | platform::WindowSystemMenu);
    platform::ImageView(PageView, ViewerWindow, 0, 0, PageImage);

    // Closing the window is the only way out; every other event is ignored.
    for (;;) {
        platform::SleepMilliseconds(1);
        if (platform::WaitForEvent().kind == platform::EventKind::Close) break;
    }
    // The view was given this image, so it is freed only after the loop has seen the close event.
    platform::FreeImage(PageImage);
    ExitProgram();
}
