// The SAUCE record at a file's end, read into the words the browser's tool tip shows: a table of
// records (plain, with comments, code page 437 names, the kinds of data, damaged ones), each read
// from memory, from a file on disk and from an entry in a zip; and the reading itself, which takes
// only the file's end and never waits on a file that is not a regular one.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack_fixtures.h"
#include "sauce_fixtures.h"
#include "test_support.h"
#include "textart/code_page_437.h"
#include "textart/sauce_description.h"
#include "textart/sauce_record.h"

namespace {

using torvtest::PageWithSauce;
using torvtest::SauceCommentBlock;
using torvtest::SauceFields;
using torvtest::SauceRecordBytes;

// Builds files with a known SAUCE record at their end and compares the description made from them
// with the expected words. Most cases start from one plain record and change a single thing, so a
// failure points at the field concerned. Each case is read from memory, as a file on disk and as a
// stored and a deflated zip entry, and all must agree. Further tests check the character table
// against iconv, that a huge file is not read whole, and that pipes and folders give nothing. The
// span returned here only borrows the string, which must outlive it.
std::span<const std::uint8_t> Bytes(const std::string& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// Ends in a line break and holds no record, so it also serves as the case without one.
const std::string Page = "\x1B[1;33mHello\x1B[0m\r\n";

const torvtest::SauceCredits PlainCredits = {"Dark Sun", "Tasmaniac", "The Group"};

SauceFields Plain() { return torvtest::CreditedRecord(PlainCredits); }

// Built from PlainCredits during start-up, so it must stay below it: globals in one file are
// initialised from top to bottom.
const std::string PlainWords = torvtest::CreditedRecordWords(PlainCredits);

// The plain record's words with one line put in place of another, or left out.
std::string PlainWordsWith(const std::string& line, const std::string& instead = "") {
    std::string words = PlainWords;
    const std::size_t at = words.find(line);
    // A misspelt line would otherwise leave the words unchanged and blame the reader. The check is
    // not a fatal one, because ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(at, std::string::npos) << line;
    if (at == std::string::npos) return words;
    if (!instead.empty()) return words.replace(at, line.size(), instead);
    // Removing a line takes one line break with it: the one after it, or for the last line the one
    // before. Leaving out "Font: IBM VGA" therefore erases from the break in front of it, so no
    // empty line stays at the end.
    const bool last = at + line.size() == words.size();
    return last ? words.erase(at - 1) : words.erase(at, line.size() + 1);
}

// Each call starts from a fresh plain record, so one case's change cannot leak into the next.
template <class Change>
SauceFields PlainWith(Change change) {
    SauceFields fields = Plain();
    change(fields);
    return fields;
}

// The page with the plain record, changed.
template <class Change>
std::string PlainPageWith(Change change) {
    return PageWithSauce(Page, PlainWith(change));
}

struct RecordCase {
    const char* name;
    std::string file;
    // Kept apart from the words because a record can be present and still describe nothing, as
    // when every field is damaged.
    bool hasRecord;
    std::string words;  // the description
};

std::vector<RecordCase> RecordCases() {
    const std::string plain = SauceRecordBytes(Plain());
    // Has an empty line inside and two at the end: the expected words keep the first and drop the
    // others. The bytes B0 to B2 are the three shades, U+2591 to U+2593.
    const std::vector<std::string> comments = {"Drawn for the 1996 pack.", "", "Greets to all \xB0\xB1\xB2", "", ""};
    const std::string commentWords = "Drawn for the 1996 pack.\n\nGreets to all \u2591\u2592\u2593";
    // Sets the kind of data and the two numbers whose meaning depends on it. For 1, 0 they are
    // columns and rows; for 5 the width comes from the file type instead, so 80 gives 160
    // characters.
    auto withType = [](std::uint8_t dataType, std::uint8_t fileType, std::uint16_t columns, std::uint16_t rows) {
        return PlainWith([=](SauceFields& f) {
            f.dataType = dataType;
            f.fileType = fileType;
            f.typeInfo[0] = columns;
            f.typeInfo[1] = rows;
        });
    };
    // The words that stay the same whatever the kind of data. It ends in a line break, ready for
    // the Type line; the unknown kind, which gets no such line, cuts that break off.
    const std::string typeless = "Title: Dark Sun\nAuthor: Tasmaniac\nGroup: The Group\nDate: 1996-08-12\n";
    // In the damaged cases one bad field drops its own line and leaves the others. A comment count
    // that does not match the block drops the comments only: 255 lines of 64 bytes would need
    // 16320 bytes in front of a record that has none there. A wrong id or a byte after the record
    // means there is no record at all.
    return {
        // Plain records.
        {"plain, after the end-of-file byte", PageWithSauce(Page, Plain()), true, PlainWords},
        {"plain, no end-of-file byte", Page + plain, true, PlainWords},
        {"the record is the whole file", plain, true, PlainWords},
        {"padded with NULs", PlainPageWith([](SauceFields& f) { f.padding = '\0'; }), true, PlainWords},
        {"without iCE colour", PlainPageWith([](SauceFields& f) { f.flags = 0x12; }), true,
         PlainWordsWith("iCE colour: yes", "iCE colour: no")},
        {"blank fields", PlainPageWith([](SauceFields& f) { f.title = f.author = f.group = f.fontName = ""; }),
         true, "Date: 1996-08-12\nType: ANSi (Character)\nSize: 80 \u00D7 25 characters\niCE colour: yes"},
        // Comments.
        {"with comments", PageWithSauce(Page, Plain(), comments), true, PlainWords + "\n\n" + commentWords},
        {"comments of full 64-byte lines",
         PageWithSauce(Page, Plain(), {std::string(64, 'x'), std::string(64, 'y')}), true,
         PlainWords + "\n\n" + std::string(64, 'x') + "\n" + std::string(64, 'y')},
        {"comments only", PageWithSauce(Page, SauceFields{.date = "", .dataType = 0}, {"just a comment"}), true,
         "just a comment"},
        // Code page 437.
        {"code page 437 names",
         PlainPageWith([](SauceFields& f) {
             f.title = "\xDB\xDB Caf\x82 \xE1\x9B\xAB \xC9\xCD\xBB";
             // The 0xFF at the end is a no-break space, a character of its own, and must survive
             // as U+00A0 instead of being trimmed like padding.
             f.author = "Ren\x82\xFF";
             f.group = "\x8E\x99\x9A \xF8\xFB";
         }),
         true,
         "Title: \u2588\u2588 Caf\u00E9 \u00DF\u00A2\u00BD \u2554\u2550\u2557\nAuthor: Ren\u00E9\u00A0\nGroup: "
         "\u00C4\u00D6\u00DC \u00B0\u221A\n" + PlainWords.substr(PlainWords.find("Date"))},
        // The kinds of data, and the shape each declares.
        {"ASCII 132 wide", PageWithSauce(Page, withType(1, 0, 132, 0)), true,
         typeless + "Type: ASCII (Character)\nSize: 132 characters wide\niCE colour: yes\nFont: IBM VGA"},
        {"ANSiMation", PageWithSauce(Page, withType(1, 2, 80, 400)), true,
         typeless + "Type: ANSiMation (Character)\nSize: 80 \u00D7 400 characters\niCE colour: yes\nFont: IBM VGA"},
        {"PCBoard: no flags", PageWithSauce(Page, withType(1, 4, 80, 30)), true,
         typeless + "Type: PCBoard (Character)\nSize: 80 \u00D7 30 characters"},
        {"RIP script: pixels, not characters", PageWithSauce(Page, withType(1, 3, 640, 350)), true,
         typeless + "Type: RIP script (Character)"},
        {"BinaryText: its file type is half its width", PageWithSauce(Page, withType(5, 80, 0, 0)), true,
         typeless + "Type: BinaryText\nSize: 160 characters wide\niCE colour: yes\nFont: IBM VGA"},
        {"XBin", PageWithSauce(Page, withType(6, 0, 80, 50)), true,
         typeless + "Type: XBin\nSize: 80 \u00D7 50 characters"},
        {"a bitmap", PageWithSauce(Page, withType(2, 10, 640, 480)), true, typeless + "Type: PNG (Bitmap)"},
        {"audio", PageWithSauce(Page, withType(4, 22, 0, 0)), true, typeless + "Type: XM (Audio)"},
        {"an archive", PageWithSauce(Page, withType(7, 0, 0, 0)), true, typeless + "Type: ZIP (Archive)"},
        {"character art of an unknown file type", PageWithSauce(Page, withType(1, 99, 80, 25)), true,
         typeless + "Type: Character"},
        {"an unknown kind of data", PageWithSauce(Page, withType(42, 1, 80, 25)), true,
         typeless.substr(0, typeless.size() - 1)},
        // Damaged records: what reads cleanly shows.
        {"month 13", PlainPageWith([](SauceFields& f) { f.date = "19961301"; }), true,
         PlainWordsWith("Date: 1996-08-12")},
        {"day 0", PlainPageWith([](SauceFields& f) { f.date = "19960800"; }), true, PlainWordsWith("Date: 1996-08-12")},
        {"29 February of a common year", PlainPageWith([](SauceFields& f) { f.date = "19990229"; }), true,
         PlainWordsWith("Date: 1996-08-12")},
        {"29 February of a leap year", PlainPageWith([](SauceFields& f) { f.date = "20000229"; }), true,
         PlainWordsWith("Date: 1996-08-12", "Date: 2000-02-29")},
        {"a date that is not digits", PlainPageWith([](SauceFields& f) { f.date = "96-08-12"; }), true,
         PlainWordsWith("Date: 1996-08-12")},
        {"a title of control bytes", PlainPageWith([](SauceFields& f) { f.title = "\x1B[31m\x07\x08"; }), true,
         PlainWordsWith("Title: Dark Sun")},
        {"an author with a NUL inside", PlainPageWith([](SauceFields& f) { f.author = std::string("Tas\0niac", 8); }),
         true, PlainWordsWith("Author: Tasmaniac")},
        {"a group with DEL", PlainPageWith([](SauceFields& f) { f.group = "The\x7FGroup"; }), true,
         PlainWordsWith("Group: The Group")},
        {"a font name of control bytes", PlainPageWith([](SauceFields& f) { f.fontName = "\x01\x02"; }), true,
         PlainWordsWith("Font: IBM VGA")},
        {"every field damaged", PlainPageWith([](SauceFields& f) {
             // A control byte makes the whole field unreadable, so none of these four yields a
             // line.
             f.title = f.author = f.group = f.fontName = "\x01";
             f.date = "xxxxxxxx";
             // With no kind of data declared, the Type, Size and iCE colour lines go too, which
             // leaves the description empty.
             f.dataType = 0;
         }),
         true, ""},
        {"a comment count that runs before the file's start",
         SauceRecordBytes(PlainWith([](SauceFields& f) { f.commentCount = 255; })), true, PlainWords},
        {"a comment count larger than the block",
         Page + SauceCommentBlock({"one line"}) +
             SauceRecordBytes(PlainWith([](SauceFields& f) { f.commentCount = 3; })),
         true, PlainWords},
        {"a comment count smaller than the block",
         Page + SauceCommentBlock({"one", "two"}) +
             SauceRecordBytes(PlainWith([](SauceFields& f) { f.commentCount = 1; })),
         true, PlainWords},
        {"a comment line of control bytes", PageWithSauce(Page, Plain(), {"first", "\x1B[2J\x1B[1m", "third"}), true,
         PlainWords + "\n\nfirst\nthird"},
        // No record.
        {"none", Page, false, ""},
        {"empty file", "", false, ""},
        {"one byte short of a record", plain.substr(1), false, ""},
        {"another version", PlainPageWith([](SauceFields& f) { f.id = "SAUCE01"; }), false, ""},
        {"lower-case id", PlainPageWith([](SauceFields& f) { f.id = "sauce00"; }), false, ""},
        {"a byte after the record", PageWithSauce(Page, Plain()) + "\n", false, ""},
    };
}

std::string PackPath(const std::string& folder, const std::string& zip, const std::string& inner) {
    // An entry is addressed as if the zip were a folder on the way to it.
    return folder + "/" + zip + "/" + inner;
}

TEST(SauceRecord, EachRecordReadsTheSameFromMemoryFromDiskAndFromAZip) {
    const std::string folder = torvtest::TemporaryDirectory();
    const std::vector<RecordCase> cases = RecordCases();
    std::vector<torvtest::ZipItem> stored, deflated;
    // Files are named by index, since the case names hold spaces and colons. All of them are
    // written before any is read, so that each zip holds the whole table.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        torvtest::WriteFile(folder + "/" + std::to_string(i) + ".ans", cases[i].file);
        stored.push_back({std::to_string(i) + ".ans", cases[i].file});
        // These entries sit in a subfolder, so an inner path with a slash of its own is covered as
        // well.
        deflated.push_back({"sub/" + std::to_string(i) + ".ans", cases[i].file, false, false, false, true});
    }
    torvtest::WriteFile(folder + "/stored.zip", torvtest::ZipBytes(stored));
    torvtest::WriteFile(folder + "/deflated.zip", torvtest::ZipBytes(deflated));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RecordCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::optional<SauceRecord> record = ReadSauceRecord(Bytes(c.file));
        // Only the reading from memory can check this: SauceDescriptionOfFile gives an empty
        // string both for no record and for a record without words.
        EXPECT_EQ(record.has_value(), c.hasRecord);
        EXPECT_EQ(record ? SauceDescription(*record) : "", c.words);
        const std::string name = std::to_string(i) + ".ans";
        for (const std::string& path : {folder + "/" + name, PackPath(folder, "stored.zip", name),
                                        PackPath(folder, "deflated.zip", "sub/" + name)}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(SauceDescriptionOfFile(path), c.words);
        }
    }
}

TEST(SauceRecord, CodePage437MatchesTheSystemsConverter) {
    iconv_t converter = iconv_open("UTF-8", "CP437");
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    // Starts at 0x20 because the bytes below it are control bytes too, which fields do not show.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;  // a control byte, which fields do not show
        SCOPED_TRACE(byte);
        char in = static_cast<char>(byte), out[8] = {};
        // iconv moves both pointers and lowers both counts as it converts, so they are set up anew
        // for each byte.
        char* from = &in;
        char* to = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(converter, &from, &inLeft, &to, &outLeft), static_cast<std::size_t>(-1));
        // The space used up is the length of the result: 0x82 becomes a two-byte é, which leaves 6
        // of the 8 bytes, and 0xB0 becomes three bytes, which leaves 5.
        EXPECT_EQ(CodePage437Text(std::string(1, in)), std::string(out, sizeof out - outLeft));
    }
    iconv_close(converter);
}

TEST(SauceRecord, OnlyTheFilesEndIsRead) {
    const std::string folder = torvtest::TemporaryDirectory();
    // The comment block stands before the record, so the reader has to go back further than the
    // record alone.
    const std::string record = SauceCommentBlock({"at the end"}) +
                               SauceRecordBytes(PlainWith([](SauceFields& f) { f.commentCount = 1; }));
    // A sparse file of 64 GiB: reading it whole would take minutes and fill no memory this test has.
    const std::string huge = folder + "/huge.ans";
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The LL matters: 64 shifted by 30 does not fit in a 32-bit int.
    const off_t end = 64LL << 30;
    // Written so that its last byte is the file's last. Everything before it is a hole that reads
    // as zeros and takes up no disk space, on a file system that supports sparse files.
    ASSERT_EQ(::pwrite(fd, record.data(), record.size(), end - static_cast<off_t>(record.size())),
              static_cast<ssize_t>(record.size()));
    ::close(fd);
    // A steady clock, so a change of the system time during the test cannot distort the measured
    // span.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(SauceDescriptionOfFile(huge), PlainWords + "\n\nat the end");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the file was read whole";

    // An entry of the zip bigger than many chunks of the pack reader: its end is what is kept.
    std::string big(3 << 20, ' ');
    // A line break followed by 80 spaces, over and over, as in a page of full-width rows.
    for (std::size_t i = 0; i < big.size(); i += 81) big[i] = '\n';
    // Unlike the sparse file, a deflated entry has to be unpacked from its start to reach the end,
    // so here the result is checked and not the time.
    const std::string page = PageWithSauce(big, Plain(), {"after three megabytes"});
    torvtest::WriteFile(folder + "/big.zip", torvtest::ZipBytes({{"big.ans", page, false, false, false, true}}));
    EXPECT_EQ(SauceDescriptionOfFile(folder + "/big.zip/big.ans"), PlainWords + "\n\nafter three megabytes");
}

TEST(SauceRecord, WhatIsNoRegularFileHasNoRecordAndDoesNotBlock) {
    const std::string folder = torvtest::TemporaryDirectory();
    // Opening a named pipe for reading waits for a writer; the reader must not open one at all.
    ASSERT_EQ(::mkfifo((folder + "/pipe.ans").c_str(), 0644), 0);
    // Named like a page, so the ending of the name cannot be what decides.
    ASSERT_EQ(::mkdir((folder + "/folder.ans").c_str(), 0755), 0);
    // A sound pack, needed both for the entry that is missing from it and for the check at the
    // end.
    torvtest::WriteFile(folder + "/pack.zip", torvtest::ZipBytes({{"page.ans", PageWithSauce(Page, Plain())}}));
    // Also covers a path with nothing behind it, an entry the pack does not have, and the pack
    // itself, a regular file whose own end is zip data and no record.
    for (const std::string& path : {folder + "/pipe.ans", folder + "/folder.ans", folder + "/missing.ans",
                                    folder + "/pack.zip/missing.ans", folder + "/pack.zip"}) {
        SCOPED_TRACE(path);
        // A reader that opened the pipe would hang here, as no writer ever comes.
        EXPECT_EQ(SauceDescriptionOfFile(path), "");
    }
    // The counterpart: the same pack does give its words for an entry it has, so the empty result
    // for the missing one is not due to an unreadable zip.
    EXPECT_EQ(SauceDescriptionOfFile(folder + "/pack.zip/page.ans"), PlainWords);
}

}  // namespace
