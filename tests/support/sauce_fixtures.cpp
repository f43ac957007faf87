/*
 * Builds SAUCE records as raw bytes and, beside them, the words expected on screen for the same
 * record. SauceRecordBytes lays out the fields through Put and PutLittle, and PageWithSauce joins
 * it to the contents and comment block. CreditedRecord and ShadedCredits each have a partner that
 * returns the matching words, so the two halves of a pair must change together.
 */
#include "sauce_fixtures.h"

namespace torvtest {
namespace {

// Cuts the bytes to the field's width, then pads them to it, so exactly as many bytes go in as
// come out and the later offsets stay put: a title "ABC" becomes 3 letters and 32 padding
// characters.
void Put(std::string& record, std::size_t at, const std::string& bytes, std::size_t width, char padding) {
    std::string field = bytes.substr(0, width);
    field.resize(width, padding);
    record.replace(at, width, field);
}

// Low byte first, whatever the machine's own order: 300 in 4 bytes is 2C 01 00 00.
void PutLittle(std::string& record, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) record[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

std::string SauceRecordBytes(const SauceFields& fields) {
    std::string record(128, '\0');
    Put(record, 0, fields.id, 7, ' ');
    Put(record, 7, fields.title, 35, fields.padding);
    Put(record, 42, fields.author, 20, fields.padding);
    Put(record, 62, fields.group, 20, fields.padding);
    Put(record, 82, fields.date, 8, ' ');
    PutLittle(record, 90, fields.fileSize, 4);
    record[94] = static_cast<char>(fields.dataType);
    record[95] = static_cast<char>(fields.fileType);
    // Four 16-bit values at 96, 98, 100 and 102; the default 80 and 25 are the columns and rows.
    for (int i = 0; i < 4; ++i) PutLittle(record, 96 + 2 * i, fields.typeInfo[i], 2);
    record[104] = static_cast<char>(fields.commentCount);
    record[105] = static_cast<char>(fields.flags);
    Put(record, 106, fields.fontName, 22, '\0');
    return record;
}

std::string SauceCommentBlock(const std::vector<std::string>& lines) {
    std::string block = "COMNT";
    for (const std::string& line : lines) {
        std::string padded = line.substr(0, 64);
        padded.resize(64, ' ');
        block += padded;
    }
    return block;
}

// The fields come by value, so the caller's copy keeps its own count and size. Both are
// overwritten here; a test that wants a wrong one must call SauceRecordBytes itself. The size
// leaves out the byte 26: 10 bytes of contents with two comment lines give a page of 10 + 1 + 133
// + 128 = 272 bytes and a stored size of 10.
std::string PageWithSauce(const std::string& contents, SauceFields fields, const std::vector<std::string>& comments) {
    fields.commentCount = static_cast<std::uint8_t>(comments.size());
    fields.fileSize = static_cast<std::uint32_t>(contents.size());
    return contents + '\x1A' + (comments.empty() ? std::string() : SauceCommentBlock(comments)) +
           SauceRecordBytes(fields);
}

SauceFields CreditedRecord(const SauceCredits& stored) {
    SauceFields fields;
    fields.title = stored.title;
    fields.author = stored.author;
    fields.group = stored.group;
    fields.flags = 1;
    fields.fontName = "IBM VGA";
    return fields;
}

// Date, type and size here come from the defaults of SauceFields, the last two lines from the
// flags and font CreditedRecord sets.
std::string CreditedRecordWords(const SauceCredits& shown) {
    return "Title: " + shown.title + "\nAuthor: " + shown.author + "\nGroup: " + shown.group +
           "\nDate: 1996-08-12\nType: ANSi (Character)\nSize: 80 \u00D7 25 characters\niCE colour: yes\n"
           "Font: IBM VGA";
}

SauceFields ShadedCredits(const std::string& storedTitle) {
    // In code page 437, 82 is é and B0 to B2 are the three shades. A hex escape takes in every hex
    // digit that follows, so the space before the A of ACiD is needed to end it.
    return CreditedRecord({storedTitle, "Ren\x82", "\xB0\xB1\xB2 ACiD \xB2\xB1\xB0"});
}

std::string ShadedCreditsWords(const std::string& shownTitle, const std::string& comment) {
    return CreditedRecordWords({shownTitle, "Ren\u00E9", "\u2591\u2592\u2593 ACiD \u2593\u2592\u2591"}) + "\n\n" +
           comment;
}

}  // namespace torvtest
