/*
 * Parses a SAUCE record through a callback that returns the last so many bytes of a file.
 * ReadSauceRecord asks for the fixed-size record first, checks its identifier and cuts the fields
 * out at fixed offsets; only when the comment count is not zero does CommentLines ask again, for a
 * longer tail holding both block and record. A field that fails its check comes back empty without
 * spoiling the others. The overload for a file in memory wraps the buffer in such a callback and
 * takes the same path.
 */
#include "sauce_record.h"

#include <algorithm>
#include <cstring>

#include "code_page_437.h"

namespace {

constexpr std::size_t RecordBytes = 128, CommentIdBytes = 5, CommentLineBytes = 64;

using Bytes = std::span<const std::uint8_t>;

// A character field: padded with spaces (some writers use NULs); with a control byte left in it,
// it is taken for damage and read as empty.
std::string CharacterField(Bytes field) {
    // Trimming comes before the control byte check, so NUL padding at the end is accepted while a
    // NUL between letters empties the field.
    std::size_t length = field.size();
    while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == 0)) --length;
    field = field.first(length);
    if (std::any_of(field.begin(), field.end(), [](std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }))
        return {};
    return CodePage437Text({reinterpret_cast<const char*>(field.data()), field.size()});
}

// The font name ends at its first NUL.
std::string ZeroEndedField(Bytes field) {
    // Cutting here keeps leftover bytes after the NUL from making CharacterField reject the name.
    // Without a NUL the whole field is used.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return CharacterField(field.first(static_cast<std::size_t>(end - field.begin())));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// CCYYMMDD, a day that the calendar has.
std::optional<SauceDate> DateField(Bytes field) {
    // Digits only, so the arithmetic below needs no checks; a field of spaces gives no date.
    if (!std::all_of(field.begin(), field.end(), [](std::uint8_t byte) { return byte >= '0' && byte <= '9'; }))
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (field[i] - '0');
        return value;
    };
    const SauceDate date{number(0, 4), number(4, 2), number(6, 2)};
    static constexpr int DaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes DaysIn.
    if (date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
    // 29 February passes for 2000 but not for 1900.
    const int days = DaysIn[date.month - 1] + (date.month == 2 && IsLeapYear(date.year) ? 1 : 0);
    if (date.day > days) return std::nullopt;
    return date;
}

std::uint16_t Little16(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::vector<std::string> CommentLines(const platform::LastBytes& last, std::size_t count) {
    // Two comment lines make a block of 5 + 2 * 64 = 133 bytes, so 261 bytes are requested with
    // the record.
    const std::size_t blockBytes = CommentIdBytes + count * CommentLineBytes;
    const std::optional<std::vector<std::uint8_t>> end = last(blockBytes + RecordBytes);
    if (!end || end->size() != blockBytes + RecordBytes) return {};
    const Bytes block = Bytes(*end).first(blockBytes);
    if (std::memcmp(block.data(), "COMNT", CommentIdBytes) != 0) return {};
    const auto padding = [](std::uint8_t byte) { return byte == ' ' || byte == 0; };
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes line = block.subspan(CommentIdBytes + i * CommentLineBytes, CommentLineBytes);
        // CharacterField returns empty text for blank and damaged lines alike; this tells them
        // apart, so that blank lines between comments survive and damaged ones are dropped.
        const bool blank = std::all_of(line.begin(), line.end(), padding);
        std::string text = CharacterField(line);
        if (blank || !text.empty()) lines.push_back(std::move(text));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace

std::optional<SauceRecord> ReadSauceRecord(const platform::LastBytes& last) {
    if (!last) return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> end = last(RecordBytes);
    // The size is tested first, so the comparison and the fixed offsets below stay inside the
    // buffer.
    if (!end || end->size() != RecordBytes || std::memcmp(end->data(), "SAUCE00", 7) != 0) return std::nullopt;
    const Bytes record(*end);
    SauceRecord sauce;
    sauce.title = CharacterField(record.subspan(7, 35));
    sauce.author = CharacterField(record.subspan(42, 20));
    sauce.group = CharacterField(record.subspan(62, 20));
    sauce.date = DateField(record.subspan(82, 8));
    // 90: the file's size before the record, which the contents themselves give.
    sauce.dataType = record[94];
    sauce.fileType = record[95];
    // The four values lie at 96, 98, 100 and 102, low byte first: bytes 0x50 0x00 give 80.
    for (std::size_t i = 0; i < 4; ++i) sauce.typeInfo[i] = Little16(record, 96 + 2 * i);
    sauce.flags = record[105];
    sauce.fontName = ZeroEndedField(record.subspan(106, 22));
    // The count is one byte, hence at most 255 lines. If the block cannot be read, the rest of the
    // record is still returned.
    if (const std::size_t comments = record[104]; comments > 0) sauce.comments = CommentLines(last, comments);
    return sauce;
}

std::optional<SauceRecord> ReadSauceRecord(std::span<const std::uint8_t> file) {
    return ReadSauceRecord([file](std::size_t count) -> std::optional<std::vector<std::uint8_t>> {
        // Must precede the subtraction, which would otherwise point before the start of the
        // buffer.
        if (file.size() < count) return std::nullopt;
        return std::vector<std::uint8_t>(file.end() - static_cast<std::ptrdiff_t>(count), file.end());
    });
}
