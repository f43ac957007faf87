// SAUCE records written by the tests, byte by byte, so that a test can put any bytes in any field:
// the 128-byte record, the comment block before it, and a page that ends in both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvtest {

struct SauceFields {
    std::string id = "SAUCE00";  // the id and version, as stored
    std::string title{}, author{}, group{};  // bytes, padded with `padding` to 35, 20 and 20
    std::string date = "19960812";
    std::uint32_t fileSize = 0;
    std::uint8_t dataType = 1, fileType = 1;  // character art, ANSi
    std::uint16_t typeInfo[4] = {80, 25, 0, 0};
    std::uint8_t commentCount = 0;  // the count the record gives, whatever block comes before it
    std::uint8_t flags = 0;
    std::string fontName{};  // padded with NULs to 22
    char padding = ' ';
};

// The record's 128 bytes.
std::string SauceRecordBytes(const SauceFields& fields);
// "COMNT" and each line padded with spaces to 64 bytes.
std::string SauceCommentBlock(const std::vector<std::string>& lines);
// A page as an editor saves it: the contents, the end-of-file byte 26, the comment block when there
// are lines, and the record, whose comment count is the number of lines.
std::string PageWithSauce(const std::string& contents, SauceFields fields, const std::vector<std::string>& comments = {});

// The names a record credits: as stored (code page 437 bytes), or as the program shows them (UTF-8).
struct SauceCredits {
    std::string title, author, group;
};
// A record of ANSi character art as an editor writes it: these credits, dated 1996-08-12, 80 x 25,
// iCE colour, the font "IBM VGA".
SauceFields CreditedRecord(const SauceCredits& stored);
// The words the program shows for that record, its credits as shown.
std::string CreditedRecordWords(const SauceCredits& shown);

// A credited record whose author and group need code page 437 (an accent, a frame of shade blocks),
// with the title as stored; and its words with the title as shown, a blank line and `comment`.
SauceFields ShadedCredits(const std::string& storedTitle);
std::string ShadedCreditsWords(const std::string& shownTitle, const std::string& comment);

}  // namespace torvtest
