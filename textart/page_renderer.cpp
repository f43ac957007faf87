#include "page_renderer.h"

#include <algorithm>
#include <exception>
#include <string>

#include "colors.h"
#include "escape_interpreter.h"
#include "page_cells.h"
#include "page_source.h"
#include "picture_page.h"
#include "platform/drawing.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "shell/file_extension.h"
#include "shell/shared_state.h"
#include "text_cursor.h"

std::uint8_t lineWrap = 1;

namespace {

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t Substitute = 26;  // end of text: the rest of the file is never read
constexpr std::uint8_t Tab = 9;
constexpr std::uint8_t LeftHalfBlock = 221;
constexpr std::uint8_t RightHalfBlock = 222;

bool FallbackFont() { return Cell.height == 12; }

// The stock font has no half blocks that fill the cell, so they are drawn as two boxes.
void DrawHalfBlock(std::uint8_t code) {
    const bool right = code == RightHalfBlock;
    PageSplitCell(Cursor.column, Cursor.row, right ? Pen.background : Pen.foreground,
                  right ? Pen.foreground : Pen.background);
    platform::FrontColor(Pen.foreground);
    platform::BackColor(Pen.background);
}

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
    platform::FrontColor(StartForeground);
    platform::BackColor(StartBackground);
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
        do {
            InterpretNextByte();
        } while (!PageSourceAtEnd());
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

int ArtCanvasWidth() { return FallbackFont() ? 640 : 720; }
int ArtCanvasHeight() { return Cell.height * PageRows; }

bool IsTextArtExtension(const std::string& extension) {
    return std::find(TextArtExtensions.begin(), TextArtExtensions.end(), extension) != TextArtExtensions.end();
}

platform::ImageHandle RenderPage(const std::string& fileName) {
    Cursor.row = 0;
    if (IsTextArtExtension(LowerCaseFileExtension(fileName))) return RenderTextPage(fileName);
    return LoadPicturePage(fileName);
}

void DrawCharacter(std::int8_t byte) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (Cursor.column >= PageColumns && lineWrap == 1) {
        Cursor.row = CursorValue(Cursor.row + 1);
        Cursor.column = CursorValue(Cursor.column - PageColumns);
    }
    switch (code) {
    case CarriageReturn:
        Cursor.column = 0;
        Cursor.row = CursorValue(Cursor.row + 1);
        NextPageByte();  // the LF of the CR LF pair, whatever it is
        return;
    case Substitute: SkipToPageEnd(); return;
    case Tab: Cursor.column = CursorValue(Cursor.column - Cursor.column % 8 + 8); return;
    case LeftHalfBlock:
    case RightHalfBlock:
        if (FallbackFont()) {
            DrawHalfBlock(code);
            Cursor.column = CursorValue(Cursor.column + 1);
            return;
        }
        break;
    default: break;
    }

    if (code != 0) PageGlyph(Cursor.column, Cursor.row, code);  // byte 0 takes a cell and leaves it as it was
    Cursor.column = CursorValue(Cursor.column + 1);
}
