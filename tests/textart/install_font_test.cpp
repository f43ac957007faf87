// Installing the text font as start-up does, its fallback, and its removal at the end.
#include <gtest/gtest.h>

#include "app/install_font.h"
#include "platform/draw/drawing.h"
#include "platform/draw/fonts.h"
#include "platform/draw/fonts_testing.h"
#include "platform/draw/raster_font.h"
#include "platform/sys/libraries.h"
#include "shell/exit.h"
#include "shell/shared_state.h"
#include "test_support.h"

namespace torvtest {
namespace {

// Checks what InstallTextFont leaves in the shared globals (TextFont, Cell, FontResourceHandle)
// and in the platform's font tables, on the normal path, on the fallback path and after
// ExitProgram. The globals outlive a test, so SetUp clears them and un-hides the font call before
// each one. Faces registered by an earlier test are not removed there, which is why the tests
// compare the face count with one taken just before the install. Message boxes are recorded, so a
// silent install and one that gives notice can be told apart.
class InstallFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetGdiExportHidden("AddFontMemResourceEx", false);
        TextFont = 0;
        Cell = {};
        FontResourceHandle = 0;
        ClearRecordedBoxes();
    }
    // A test that hides the call must not leave it hidden for other suites in the same process.
    void TearDown() override { platform::SetGdiExportHidden("AddFontMemResourceEx", false); }
};

TEST_F(InstallFontTest, RegistersBothFacesAndDrawsWithAsciiVga) {
    const int facesBefore = platform::RegisteredMemoryFaceCount();
    InstallTextFont();
    EXPECT_EQ(platform::RegisteredMemoryFaceCount(), facesBefore + 2) << "ASCII VGA and ASCII EGA";
    EXPECT_NE(FontResourceHandle, 0u);
    EXPECT_EQ(TextFont, platform::FontId(1));
    EXPECT_EQ(Cell.height, 16);
    EXPECT_FALSE(platform::IsLibrary(1)) << "library 1 is released again";
    EXPECT_TRUE(RecordedBoxes().empty());
    const platform::RasterFont* font = platform::FontFromHandle(TextFont);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->face, "ASCII VGA");
    EXPECT_EQ(font->cellHeight, 16);
    // Nine columns here against eight in the stock font below, so the width also tells which font
    // was picked.
    EXPECT_EQ(font->glyphs['X'].width, 9);
}

TEST_F(InstallFontTest, MissingMemoryFontCallFallsBackOnTheStockFontWithANotice) {
    // Has to come before InstallTextFont, which then finds no such call and takes the stock font.
    platform::SetGdiExportHidden("AddFontMemResourceEx", true);
    const int facesBefore = platform::RegisteredMemoryFaceCount();
    InstallTextFont();
    EXPECT_EQ(TextFont, platform::StockOemFixedFont());
    EXPECT_EQ(Cell.height, 12);
    EXPECT_EQ(FontResourceHandle, 0u);
    EXPECT_EQ(platform::RegisteredMemoryFaceCount(), facesBefore);
    EXPECT_FALSE(platform::IsLibrary(1));
    EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{AppTitle, "Fell back on OEM_FIXED_FONT"}}));
    const platform::RasterFont* font = platform::FontFromHandle(TextFont);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cellHeight, 12);
    EXPECT_EQ(font->glyphs['X'].width, 8);
}

TEST_F(InstallFontTest, ExitProgramFreesTheFontAndItsRegistration) {
    const int facesBefore = platform::RegisteredMemoryFaceCount();
    InstallTextFont();
    ASSERT_EQ(platform::RegisteredMemoryFaceCount(), facesBefore + 2);
    // Under test the end of the process arrives as a ProcessEnded exception, so the lines after it
    // can still look at what was freed.
    EXPECT_THROW(ExitProgram(), ProcessEnded);
    EXPECT_FALSE(platform::IsFont(1));
    EXPECT_EQ(platform::RegisteredMemoryFaceCount(), facesBefore);
}

// The two faces of the font file, as the platform reads them: sizes, and the ninth column that
// repeats the eighth for the line-drawing codes 0xC0-0xDF only.
TEST_F(InstallFontTest, BothFacesFollowTheNinthColumnRule) {
    InstallTextFont();
    struct Face {
        const char* name;
        int height;
    };
    for (const Face face : {Face{"ASCII VGA", 16}, Face{"ASCII EGA", 8}}) {
        SCOPED_TRACE(face.name);
        // Slot 2 keeps the installed text font in slot 1 untouched; FreeFont(2) at the end empties
        // it again.
        const platform::FontHandle handle = platform::LoadFont(2, face.name, face.height);
        const platform::RasterFont* font = platform::FontFromHandle(handle);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->face, face.name);
        EXPECT_EQ(font->cellHeight, face.height);
        // Counts the rows with a lit ninth column, so that a face with no ink there at all cannot
        // pass the rule below.
        int lineDrawingInk = 0;
        for (int code = 0; code < 256; ++code) {
            const platform::RasterGlyph& glyph = font->glyphs[code];
            ASSERT_EQ(glyph.width, 9) << code;
            for (std::uint16_t row : glyph.rows) {
                // The leftmost pixel is bit 15, so column eight is bit 8 and column nine is bit 7:
                // a row lit across all nine columns reads 0xFF80.
                const bool eighth = row & 0x0100, ninth = row & 0x0080;
                // The whole && chain is the expected value. For code 0xC4 the ninth column must
                // equal the eighth; for 0xDB, also in range, likewise; for 0xB0 it must be dark
                // whatever the eighth holds.
                EXPECT_EQ(ninth, code >= 0xC0 && code <= 0xDF && eighth) << "code " << code;
                lineDrawingInk += ninth;
            }
        }
        EXPECT_GT(lineDrawingInk, 0);
    }
    platform::FreeFont(2);
}

}  // namespace
}  // namespace torvtest
