#include "page_renderer.h"
#include "page_renderer_testing.h"

#include <algorithm>
#include <exception>
#include <string>

#include "colors.h"
#include "escape_interpreter.h"
#include "page_cells.h"
#include "page_source.h"
#include "picture_page.h"
#include "platform/core/messagebox.h"
#include "platform/draw/drawing.h"
#include "platform/sys/files.h"
#include "shell/file_extension.h"
#include "shell/shared_state.h"
#include "text_cursor.h"

namespace {

// Stops using the grid however the page ends. A fatal sequence ends the process, which has already
// let go of the canvas: nothing more is drawn then.
struct PageCellsInUse {
    PageCellsInUse() { StartPageCells(); }
    ~PageCellsInUse() {
        if (std::uncaught_exceptions() > 0)
            AbandonPageCells();
        else
            FinishPageCells();
    }
    PageCellsInUse(const PageCellsInUse&) = delete;
    PageCellsInUse& operator=(const PageCellsInUse&) = delete;
};

platform::ImageHandle RenderTextPage(const std::string& fileName) {
    // Every pixel is written once the page is drawn (see page_cells.h).
    if (!platform::CreateImageToOverwrite(PageImage, ArtCanvasWidth(), ArtCanvasHeight())) return 0;
    platform::StartImageDrawing(PageImage);
    platform::DrawingFont(TextFont);
    // The page starts grey on black whatever the pen holds; the first colour sequence sets the pen's.
    PageInk(StartForeground, StartBackground);
    Cell.width = static_cast<std::int16_t>(platform::TextWidth("X"));

    // A file that cannot be opened would read as an endless run of zeros: no page.
    if (!platform::OpenFileRead(PageFile, fileName)) {
        platform::StopDrawing();
        platform::FreeImage(PageImage);
        return 0;
    }
    StartPageSource();
    Cursor.column = 0;
    Cursor.row = 0;
    {
        const PageCellsInUse cells;
        InterpretPage();
    }
    platform::CloseFile(PageFile);
    platform::StopDrawing();

    if (Cursor.row >= PageRows)
        // "to large" is the program's established text, kept on purpose.
        platform::MessageBox("Error", "Text was to large, lines: " + std::to_string(Cursor.row) + "/" +
                                          std::to_string(PageRows));
    return platform::ImageId(PageImage);
}

}  // namespace

bool IsTextArtExtension(const std::string& extension) {
    return std::find(TextArtExtensions.begin(), TextArtExtensions.end(), extension) != TextArtExtensions.end();
}

void PreparePageCanvas() { platform::PrepareImageMemory(ArtCanvasWidth(), ArtCanvasHeight()); }

void ResetPageState() {
    Pen = PenState{};
    Cursor = TextCursor{};
    ParameterList = SequenceParameters{};
    lineWrap = 1;
}

platform::ImageHandle RenderPage(const std::string& fileName) {
    Cursor.row = 0;
    if (IsTextArtExtension(LowerCaseFileExtension(fileName))) return RenderTextPage(fileName);
    return LoadPicturePage(fileName);
}
