#include "viewer.h"

#include "page_renderer.h"
#include "platform/controls.h"
#include "platform/images.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/windows.h"
#include "shell/exit.h"
#include "shell/file_extension.h"
#include "shell/shared_state.h"
#include "text_cursor.h"

namespace {

constexpr int ViewerWindow = 0;
constexpr int PageView = 0;
constexpr int MinimumRows = 25;

}  // namespace

ViewerSize ViewerClientSize(const std::string& fileName) {
    if (IsTextArtExtension(LowerCaseFileExtension(fileName))) {
        const int rows = Cursor.row > MinimumRows ? Cursor.row : MinimumRows;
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
    platform::FreeImage(PageImage);
    ExitProgram();
}
