/*
 * Installs the text font before each test, then renders pages through shared state that is reset
 * before each render.
 */
#include "rendered_pages.h"

#include "app/install_font.h"
#include "platform/draw/images.h"
#include "shell/shared_state.h"
#include "textart/page_geometry.h"
#include "textart/page_renderer.h"
#include "textart/page_renderer_testing.h"
#include "textart/text_cursor.h"

namespace torvtest {

void BrowserPagesTest::SetUp() {
    BrowserOnDisplayTest::SetUp();
    // A fatal assertion in the base's SetUp returns only from that call, so this one must stop
    // itself.
    if (HasFatalFailure()) return;
    InstallTextFont();
    ASSERT_EQ(Cell.height, 16);
}

RenderedPage Render(const std::string& path) {
    ResetPageState();
    if (RenderPage(path) == 0) return {};
    return {platform::ImagePixels(PageImage)->convertToFormat(QImage::Format_RGB32), Cursor.row};
}

}  // namespace torvtest
