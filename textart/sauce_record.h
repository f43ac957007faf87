// The SAUCE record that scene files carry after their contents (and after the end-of-file byte 26,
// where the page renderer stops): 128 bytes at the very end of the file, "SAUCE" and version "00",
// the title, author, group, date, the kind of data and the shape it was drawn in, and, just before
// it, an optional block of comment lines. Read from the file's end alone, and never trusted: a
// field that does not read cleanly is left empty, and a damaged record never reads past the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sys/file_end.h"

struct SauceDate {
    int year = 0, month = 0, day = 0;
    bool operator==(const SauceDate&) const = default;
};

struct SauceRecord {
    // Code page 437 as UTF-8, trailing spaces and NULs trimmed; empty when blank, or when a control
    // byte is left in it.
    std::string title, author, group;
    std::optional<SauceDate> date;  // nothing when the field is not a date of the calendar
    std::uint8_t dataType = 0, fileType = 0;
    std::uint16_t typeInfo[4] = {};  // TInfo1 to TInfo4, whose meaning the data and file type give
    std::uint8_t flags = 0;          // TFlags: for character art, bit 0 is iCE colour
    std::string fontName;            // TInfoS, up to its first NUL, read as the fields above
    // The comment block's lines, 64 bytes each, read as the fields above (a line that is not clean
    // is left out, blank lines at the end too); none when the block is not where the record's
    // count puts it, or would begin before the file does.
    std::vector<std::string> comments;
};

// The bytes a record may take at a file's end at most: the record and 255 comment lines.
inline constexpr std::size_t MaxSauceBytes = 128 + 5 + 255 * 64;

// The record at the end of the file `last` reads: its last 128 bytes, and then, for a record with
// comments, the comment block before them. Nothing when the file is shorter than a record or does
// not end in one.
std::optional<SauceRecord> ReadSauceRecord(const platform::LastBytes& last);
// The same for a whole file in memory.
std::optional<SauceRecord> ReadSauceRecord(std::span<const std::uint8_t> file);
