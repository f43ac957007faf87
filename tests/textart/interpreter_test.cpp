// The escape interpreter, driven through real pages: each case writes its bytes to a file, renders
// it and looks at the pen, the cursor, the message boxes and the pixels that follow.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/shared_state.h"
#include "test_support.h"
#include "text_art_fixture.h"
#include "textart/colors.h"
#include "textart/escape_interpreter.h"
#include "textart/escape_interpreter_testing.h"
#include "textart/page_renderer.h"
#include "textart/page_source.h"
#include "textart/text_cursor.h"

namespace torvtest {
namespace {

const std::string E = "\x1b";  // ESC
constexpr PenState GreyOnBlack{0x7F7F7F, 0x000000, 0};

using InterpreterTest = TextArtTest;

struct ColourCase {
    const char* name;
    std::string bytes;
    PenState before;
    PenState after;
    std::vector<RecordedBox> boxes;
};

const RecordedBox UnusedEight{AppTitle, "Unused Color 8, someone is not following standards"};

const std::vector<ColourCase> ColourCases = {
    {"reset", E + "[0m", {0x0000FF, 0x7F0000, 1}, GreyOnBlack, {}},
    {"bright red", E + "[1;31m", GreyOnBlack, {0x0000FF, 0, 1}, {}},
    {"dim again", E + "[1;31m" + E + "[2m", GreyOnBlack, {0x00007F, 0, 0}, {}},
    {"bright alone rebrightens", E + "[1;31m" + E + "[2m" + E + "[1m", GreyOnBlack, {0x0000FF, 0, 1}, {}},
    {"bright black is dark grey", E + "[1;30m", GreyOnBlack, {0x1F1F1F, 0, 1}, {}},
    {"dim black stays black", E + "[30m" + E + "[2m", GreyOnBlack, {0x000000, 0, 0}, {}},
    {"bright white stays white", E + "[1;37m" + E + "[1m", GreyOnBlack, {0xFFFFFF, 0, 1}, {}},
    {"all normal foregrounds and a background", E + "[32;45m", GreyOnBlack, {0x007F00, 0x7F007F, 0}, {}},
    {"background never bright", E + "[1;46m", GreyOnBlack, {0xFFFFFF, 0x7F7F00, 1}, {}},
    {"eight keeps earlier colour", E + "[31;38m", GreyOnBlack, {0x00007F, 0, 0}, {UnusedEight}},
    {"eight alone is black", E + "[38m", GreyOnBlack, {0x000000, 0, 0}, {UnusedEight}},
    {"eight alone bright is dark grey", E + "[1m" + E + "[38m", GreyOnBlack, {0x1F1F1F, 0, 1}, {UnusedEight}},
    {"default background is grey", E + "[49m", GreyOnBlack, {0x7F7F7F, 0x7F7F7F, 0}, {}},
    {"default foreground clears bright", E + "[1;39m", GreyOnBlack, {0x7F7F7F, 0, 0}, {}},
    {"default mark spent on background", E + "[1;49;31m", GreyOnBlack, {0x0000FF, 0x7F7F7F, 1}, {}},
    {"blink changes nothing", E + "[5m", {0x00FF00, 0x7F0000, 1}, {0x00FF00, 0x7F0000, 1}, {}},
    {"reset then blink", E + "[0;5m", {0x00FF00, 0x7F0000, 1}, GreyOnBlack, {}},
    {"only first and last characters count", E + "[3001;4447m", GreyOnBlack, {0x00007F, 0x7F7F7F, 0}, {}},
    {"pen carried in from before", E + "[1m", {0x7F0000, 0, 0}, {0xFF0000, 0, 1}, {}},
    {"eight parameters", E + "[1;5;1;5;1;5;32;45m", GreyOnBlack, {0x00FF00, 0x7F007F, 1}, {}},
    {"nine parameters", E + "[1;5;1;5;1;5;1;32;45m", GreyOnBlack, {0x00FF00, 0x7F007F, 1}, {}},
    {"four digits", E + "[3002;4006m", GreyOnBlack, {0x007F00, 0x7F7F00, 0}, {}},
    {"five digits", E + "[30002;40006m", GreyOnBlack, {0x007F00, 0x7F7F00, 0}, {}},
};

// Short sequences are read two ways (see InterpretNextByte): each table runs through both.
const std::vector<std::pair<const char*, bool>> Readers = {{"quick reader", true}, {"general reader", false}};

TEST_F(InterpreterTest, ColourSequencesSetThePenAndTheDrawingColours) {
    for (const auto& [reader, quick] : Readers)
    for (const ColourCase& test : ColourCases) {
        SCOPED_TRACE(std::string(reader) + ": " + test.name);
        AllowQuickSequences(quick);
        Pen = test.before;
        ClearRecordedBoxes();
        // A character after the sequence shows the drawing colours the sequence left.
        ASSERT_NE(RenderBytes(test.bytes + "A"), 0u);
        EXPECT_EQ(Pen.foreground, test.after.foreground);
        EXPECT_EQ(Pen.background, test.after.background);
        EXPECT_EQ(Pen.foregroundBright, test.after.foregroundBright);
        EXPECT_EQ(RecordedBoxes(), test.boxes);
        EXPECT_TRUE(CellShows(0, 0, 'A', test.after.foreground, test.after.background));
    }
}

struct FatalCase {
    std::string bytes;
    std::string message;
};

const std::vector<FatalCase> FatalCases = {
    {E + "[m", "Unknown Color Command: "},
    {E + "[31;1m", "Unknown Color Command: 1"},
    {E + "[01m", "Unknown Color Command: 0"},
    {E + "[1;5;27m", "Unknown Color Command: 2"},
    {E + "[7m", "Reversed Text not supported"},
    {E + "[3m", "Unused Color Command, someone is stupid"},
    {E + "[6m", "Unused Color Command, someone is stupid"},
    {E + "[1;9m", "Unused Color Command, someone is stupid"},
    {E + "[4m", "Underline/Blue not supported"},
    {E + "[0;8m", "Invisible Text not supported and deprecated"},
    {E + "[;31m", "Unknown Color Command: "},
    {E + "[1;m", "Unknown Color Command: "},
    {E + "[0;;31m", "Unknown Color Command: "},
    // The last of eight parameters, a short sequence, and of nine, which is not.
    {E + "[5;1;2;0;1;5;1;7m", "Reversed Text not supported"},
    {E + "[1;5;1;5;1;5;1;5;4m", "Underline/Blue not supported"},
    {E + "[1;32;45;39;4001;31;44;1m", "Unknown Color Command: 1"},
};

TEST_F(InterpreterTest, FatalColourCodesEndTheProcessWithTheirMessage) {
    for (const auto& [reader, quick] : Readers)
    for (const FatalCase& test : FatalCases) {
        SCOPED_TRACE(std::string(reader) + ": " + test.bytes.substr(1));
        SetUp();  // the previous case's end freed the font and the page
        AllowQuickSequences(quick);
        EXPECT_THROW(RenderBytes("before" + test.bytes + "after"), ProcessEnded);
        EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{AppTitle, test.message}}));
        EXPECT_FALSE(platform::IsImage(PageImage)) << "the page is never shown";
    }
}

TEST_F(InterpreterTest, WarningComesBeforeAFatalFirstCharacter) {
    EXPECT_THROW(RenderBytes(E + "[18m"), ProcessEnded);
    EXPECT_EQ(RecordedBoxes(),
              (std::vector<RecordedBox>{UnusedEight, {AppTitle, "Unknown Color Command: 1"}}));
}

struct CursorCase {
    const char* name;
    std::string bytes;
    int column;
    int row;
};

const std::vector<CursorCase> CursorCases = {
    {"row and column from one", E + "[10;20H", 19, 9},
    {"no parameters home", E + "[5;5H" + E + "[H", 0, 0},
    {"empty parameters home", E + "[5;5H" + E + "[;H", 0, 0},
    {"zero parameters home", E + "[5;5H" + E + "[0;0H", 0, 0},
    {"row alone", E + "[9;9H" + E + "[5H", 0, 4},
    {"further parameters ignored", E + "[2;3;4;5H", 2, 1},
    {"up one without count", E + "[4;1H" + E + "[A", 0, 2},
    {"up one with zero", E + "[4;1H" + E + "[0A", 0, 2},
    {"up clamps at the top", E + "[4;1H" + E + "[9A", 0, 0},
    {"down", E + "[3B", 0, 3},
    {"right by the last parameter", E + "[2;7C", 7, 0},
    {"left clamps at the edge", E + "[1;5H" + E + "[9D", 0, 0},
    {"left", E + "[1;9H" + E + "[3D", 5, 0},
    {"no limit to the right or down", E + "[300;900H", 899, 299},
    {"byte after ESC is not examined", E + "(5C", 5, 0},
    {"save and restore", E + "[5;10H" + E + "[s" + E + "[20;30H" + E + "[u", 9, 4},
    {"four digits", E + "[0012;0034H", 33, 11},
    {"five digits", E + "[00012;00034H", 33, 11},
    {"many parameters, the count from the last", E + "[1;2;3;4;5;6;7;8;9;3C", 3, 0},
    {"largest four-digit position", E + "[9999;9999H", 9998, 9998},
    {"eight parameters, the count from the last", E + "[1;2;3;4;5;6;7;4C", 4, 0},
    {"huge position saturates", E + "[99999;99999H", 32766, 32766},
    {"saturates instead of wrapping round", E + "[32767B" + E + "[32767B" + E + "[32767B", 0, 32767},
};

TEST_F(InterpreterTest, CursorSequencesMoveAndClampTheCursor) {
    for (const auto& [reader, quick] : Readers)
    for (const CursorCase& test : CursorCases) {
        SCOPED_TRACE(std::string(reader) + ": " + test.name);
        AllowQuickSequences(quick);
        ClearRecordedBoxes();
        ASSERT_NE(RenderBytes(test.bytes), 0u);
        EXPECT_EQ(Cursor.column, test.column);
        EXPECT_EQ(Cursor.row, test.row);
        // Only a page that ends below its last row says anything.
        std::vector<RecordedBox> boxes;
        if (test.row >= 512) boxes.push_back({"Error", "Text was to large, lines: " + std::to_string(test.row) + "/512"});
        EXPECT_EQ(RecordedBoxes(), boxes);
    }
}

// Cursor sequences whose parameters would read as colour codes: the pen stays as it was, and so
// do the page's colours.
struct LookAlikeCase {
    const char* name;
    std::string bytes;
    int column;
    int row;
};

const std::vector<LookAlikeCase> LookAlikeCases = {
    {"position", E + "[1;31H", 30, 0},
    {"position with a third parameter", E + "[5;35;45H", 34, 4},
    {"move", E + "[0;44C", 44, 0},
    {"attributes only", E + "[1;5D" + E + "[2;0;1B", 0, 1},
    {"save", E + "[3;1;32;44s" + E + "[2;3H" + E + "[u", 0, 0},
};

TEST_F(InterpreterTest, CursorSequencesThatLookLikeColoursLeaveThePenAlone) {
    const PenState before{0x00FF00, 0x7F0000, 1};
    for (const auto& [reader, quick] : Readers)
    for (const LookAlikeCase& test : LookAlikeCases) {
        SCOPED_TRACE(std::string(reader) + ": " + test.name);
        AllowQuickSequences(quick);
        Pen = before;
        ClearRecordedBoxes();
        ASSERT_NE(RenderBytes(test.bytes + "A"), 0u);
        EXPECT_EQ(Pen.foreground, before.foreground);
        EXPECT_EQ(Pen.background, before.background);
        EXPECT_EQ(Pen.foregroundBright, before.foregroundBright);
        EXPECT_TRUE(RecordedBoxes().empty());
        EXPECT_TRUE(CellShows(test.column, test.row, 'A', 0x7F7F7F, 0));
        EXPECT_EQ(Cursor.column, test.column + 1);
        EXPECT_EQ(Cursor.row, test.row);
    }
}

TEST_F(InterpreterTest, ColourSequenceWithAnUnknownByteIsReportedAndCarriedOut) {
    for (const auto& [reader, quick] : Readers) {
        SCOPED_TRACE(reader);
        AllowQuickSequences(quick);
        ClearRecordedBoxes();
        // The byte ends neither reader's scan as a final letter: the sequence goes on to its "m".
        ASSERT_NE(RenderBytes(E + "[1;31K;42mA"), 0u);
        EXPECT_EQ(RecordedBoxes(), (std::vector<RecordedBox>{{AppTitle, "Unknown char: K(75), get teh code right"}}));
        EXPECT_EQ(Pen.foreground, 0x0000FFu);
        EXPECT_EQ(Pen.background, 0x007F00u);
        EXPECT_TRUE(CellShows(0, 0, 'A', 0x0000FF, 0x007F00));
    }
}

TEST_F(InterpreterTest, CharacterAfterAFarColumnWrapsOnce) {
    ASSERT_NE(RenderBytes(E + "[1;101HX"), 0u);
    EXPECT_TRUE(CellShows(20, 1, 'X', 0x7F7F7F, 0));
    EXPECT_EQ(Cursor.column, 21);
    EXPECT_EQ(Cursor.row, 1);
}

TEST_F(InterpreterTest, SavedPositionSurvivesIntoTheNextPage) {
    ASSERT_NE(RenderBytes(E + "[5;10H" + E + "[s" + E + "[1;31m"), 0u);
    ASSERT_NE(RenderBytes("A" + E + "[uX"), 0u);
    // The pen is red from the first page, but a page draws grey on black until its first
    // colour sequence.
    EXPECT_EQ(Pen.foreground, 0x0000FFu);
    EXPECT_TRUE(CellShows(0, 0, 'A', 0x7F7F7F, 0));
    EXPECT_TRUE(CellShows(9, 4, 'X', 0x7F7F7F, 0));
}

struct UnknownByteCase {
    std::string bytes;
    std::vector<RecordedBox> boxes;
    int column;
};

TEST_F(InterpreterTest, UnknownBytesAreReportedAndTheSequenceGoesOn) {
    const std::vector<UnknownByteCase> cases = {
        // The digits and the letter after K still belong to the sequence.
        {E + "[K5C", {{AppTitle, "Unknown char: K(75), get teh code right"}}, 5},
        {E + "[\xC8" "C", {{AppTitle, "Unknown char: \xC8(-56), get teh code right"}}, 1},
        {E + "[2" + std::string(1, '\0') + "C", {{AppTitle, "Unknown char: (0), get teh code right"}}, 2},
        {E + "[1K;2KC",
         {{AppTitle, "Unknown char: K(75), get teh code right"}, {AppTitle, "Unknown char: K(75), get teh code right"}},
         2},
    };
    for (const UnknownByteCase& test : cases) {
        SCOPED_TRACE(test.bytes.substr(1));
        ClearRecordedBoxes();
        ASSERT_NE(RenderBytes(test.bytes), 0u);
        EXPECT_EQ(RecordedBoxes(), test.boxes);
        EXPECT_EQ(Cursor.column, test.column);
    }
}

TEST_F(InterpreterTest, ClearBlackensTheTopLeftAreaAndHomesTheCursor) {
    for (const std::string& clear : {E + "[2J", E + "[J", E + "[0J"}) {
        SCOPED_TRACE(clear.substr(1));
        // Full blocks on row 5 (inside the cleared area) and row 40 (y 640, below it), then clear,
        // then a character in the colours set before the clear.
        const std::string blocks(80, '\xDB');
        ASSERT_NE(RenderBytes(E + "[44;33m" + E + "[6;1H" + blocks + E + "[41;1H" + blocks + clear + "Z"), 0u);
        EXPECT_EQ(Cursor.column, 1);
        EXPECT_EQ(Cursor.row, 0);
        EXPECT_TRUE(CellShows(0, 0, 'Z', 0x007F7F, 0x7F0000));
        EXPECT_TRUE(AreaIs(9, 0, 711, 600, 0x000000));
        EXPECT_TRUE(AreaIs(0, 640, 720, 16, 0x007F7F));
    }
}

TEST_F(InterpreterTest, FileEndingInsideASequenceEndsThePage) {
    for (const std::string& tail : {E, E + "[", E + "[12", E + "[1;3", E + "[K"}) {
        SCOPED_TRACE(tail.substr(1));
        ClearRecordedBoxes();
        ASSERT_NE(RenderBytes("AB" + tail), 0u);
        EXPECT_EQ(Cursor.column, 2);
        EXPECT_EQ(Cursor.row, 0);
        EXPECT_TRUE(CellShows(1, 0, 'B', 0x7F7F7F, 0));
    }
}

TEST_F(InterpreterTest, AbsurdlyLongParametersStayBoundedAndKeepTheirMeaning) {
    // A hundred thousand leading zeros still count five columns.
    ASSERT_NE(RenderBytes(E + "[" + std::string(100000, '0') + "5C"), 0u);
    EXPECT_EQ(Cursor.column, 5);
    EXPECT_LE(ParameterList.back().size(), MaxParameterLength);

    // The colour codes look at the first and the last character only.
    ASSERT_NE(RenderBytes(E + "[3" + std::string(100000, '7') + "1m"), 0u);
    EXPECT_EQ(Pen.foreground, 0x00007Fu);
    EXPECT_LE(ParameterList.front().size(), MaxParameterLength);

    // A number too large for 16 bits stays the largest one.
    ASSERT_NE(RenderBytes(E + "[" + std::string(1000, '9') + "B"), 0u);
    EXPECT_EQ(Cursor.row, 32767);
}

TEST_F(InterpreterTest, AbsurdlyLongParameterListsStayBounded) {
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "0;";
    // The list keeps its first parameters and the last one, so the sequence still ends in green.
    ASSERT_NE(RenderBytes(E + "[" + many + "32m" + "A"), 0u);
    EXPECT_LE(ParameterList.size(), MaxParameters);
    EXPECT_EQ(Pen.foreground, 0x007F00u);
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_TRUE(CellShows(0, 0, 'A', 0x007F00, 0));
}

TEST_F(InterpreterTest, SequencesAcrossTheEdgeOfTheReadBufferReadAsAnyOther) {
    // A first sequence long enough to bring the second one to the end of the read buffer, each of
    // the second one's bytes in turn the last byte before the edge: a cursor move by one column
    // (any number of zeros counts as 1), then colours, a character, a position and a character.
    const std::string tail = E + "[1;32;45mA" + E + "[12;34HB";
    for (std::size_t last = 0; last < tail.size(); ++last) {
        SCOPED_TRACE(last);
        const std::size_t zeros = PageBufferBytes - 3 - last;  // ESC, "[" and "C" around them
        ASSERT_NE(RenderBytes(E + "[" + std::string(zeros, '0') + "C" + tail), 0u);
        EXPECT_TRUE(CellShows(1, 0, 'A', 0x00FF00, 0x7F007F));
        EXPECT_TRUE(CellShows(33, 11, 'B', 0x00FF00, 0x7F007F));
        EXPECT_EQ(Cursor.column, 34);
        EXPECT_EQ(Cursor.row, 11);
    }
}

TEST_F(InterpreterTest, LookAlikeAcrossTheEdgeOfTheReadBufferLeavesThePenAlone) {
    // As above, a cursor position that would read as colours, each of its bytes in turn the last
    // before the edge.
    const std::string tail = E + "[1;31HA";
    for (std::size_t last = 0; last < tail.size(); ++last) {
        SCOPED_TRACE(last);
        Pen = GreyOnBlack;
        const std::size_t zeros = PageBufferBytes - 3 - last;
        ASSERT_NE(RenderBytes(E + "[" + std::string(zeros, '0') + "C" + tail), 0u);
        EXPECT_EQ(Pen.foreground, GreyOnBlack.foreground);
        EXPECT_EQ(Pen.foregroundBright, 0);
        EXPECT_TRUE(CellShows(30, 0, 'A', 0x7F7F7F, 0));
    }
}

TEST(MapIntensityTest, FirstMatchWinsInBothDirections) {
    struct Case {
        platform::ColorRef colour;
        std::uint8_t bright;
        platform::ColorRef expected;
    };
    const Case cases[] = {
        {0x000000, 1, 0x1F1F1F}, {0x00007F, 1, 0x0000FF}, {0x7F7F7F, 1, 0xFFFFFF}, {0xFFFFFF, 1, 0xFFFFFF},
        {0x123456, 1, 0x123456}, {0x1F1F1F, 0, 0x000000}, {0xFFFF00, 0, 0x7F7F00}, {0x000000, 0, 0x000000},
        {0x7F0000, 0, 0x7F0000}, {0x123456, 0, 0x123456},
    };
    for (const Case& test : cases)
        EXPECT_EQ(MapIntensity(test.colour, test.bright), test.expected)
            << std::hex << test.colour << " bright " << int(test.bright);
}

}  // namespace
}  // namespace torvtest
