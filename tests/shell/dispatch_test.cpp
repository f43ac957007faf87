// Which mode a file name leads to. The extension lists are searched as plain text, so fragments
// of a listed extension count, and an empty extension is found everywhere.
#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "shell/file_extension.h"

namespace {

struct DispatchCase {
    const char* fileName;
    Mode expected;
};

const char* ModeName(Mode mode) {
    switch (mode) {
    case Mode::Browser: return "browser";
    case Mode::Viewer: return "viewer";
    case Mode::Player: return "player";
    case Mode::None: return "none";
    }
    return "?";
}

TEST(Dispatch, ChoosesTheModeFromTheExtension) {
    const DispatchCase cases[] = {
        {"", Mode::Browser},
        // listed extensions, any case
        {"picture.PNG", Mode::Viewer},
        {"photo.JPEG", Mode::Viewer},
        {"scene.ans", Mode::Viewer},
        {"file_id.DiZ", Mode::Viewer},
        {"song.XM", Mode::Player},
        {"tune.s3m", Mode::Player},
        {"track.it", Mode::Player},
        {"a.MOD", Mode::Player},
        // no extension at all: the empty extension is found in the viewer's list
        {"readme", Mode::Viewer},
        {"README", Mode::Viewer},
        {"file.", Mode::Viewer},
        {"C:\\dir.v\\file", Mode::Viewer},
        {"/home/me/dir.v/file", Mode::Viewer},
        {"C:\\My", Mode::Viewer},
        // a leading dot with no separator: the rest is the extension
        {".nfo", Mode::Viewer},
        {".xm", Mode::Player},
        // fragments found inside the lists, even across the spaces
        {"x.m", Mode::Viewer},     // in "bmp"
        {"q.x", Mode::Viewer},     // in "txt"
        {"q.i", Mode::Viewer},     // in "tif"
        {"page.s", Mode::Viewer},  // in "asc"
        {"x.t", Mode::Viewer},     // in "tif"
        {"q.f j", Mode::Viewer},   // "f j" spans "tif jpg"
        {"q.mo", Mode::Player},    // in "mod"
        {"q.3", Mode::Player},     // in "s3m"
        {"q.d i", Mode::Player},   // spans "mod it"
        // unknown extensions end the program
        {"x.zip", Mode::None},
        {"a.tar.gz", Mode::None},
        {"clip.avi", Mode::None},
        {"song.mp3", Mode::None},
        {"sound.wav", Mode::None},
        {"music.xmm", Mode::None},
        {"scan.tiff", Mode::None},  // only "tif" is listed
        // the extension is cut at a double quote that follows the dot
        {"odd.nfo\"tail", Mode::Viewer},
        {"odd.zip\"tail", Mode::None},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ModeName(ChooseMode(c.fileName)), ModeName(c.expected)) << "file name: " << c.fileName;
}

TEST(Dispatch, LowerCasesOnlyAsciiLettersAndTheC0ToDfRange) {
    struct Case {
        std::string extension;
        std::string lower;
    } const cases[] = {
        {"ANS", "ans"},
        {"Mp3", "mp3"},
        {"\xC0\xDF", "\xE0\xFF"},      // the upper half of Latin-1 capitals moves up by 0x20
        {"\xBF\xE0\xFF", "\xBF\xE0\xFF"},  // bytes outside the two ranges stay
        {"@[`{", "@[`{"},               // neighbours of A-Z stay
    };
    for (const auto& c : cases) EXPECT_EQ(LowerCaseExtension(c.extension), c.lower);
}

TEST(Dispatch, ExtensionStopsAtTheLastSeparatorOrDot) {
    struct Case {
        const char* fileName;
        const char* extension;
    } const cases[] = {
        {"a.tar.gz", "gz"},
        {"dir.v\\file", ""},
        {"dir.v/file", ""},
        {"dir\\file.ANS", "ANS"},
        {"file.", ""},
        {".hidden", "hidden"},
        {"noext", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileExtension(c.fileName), c.extension) << c.fileName;
}

}  // namespace
