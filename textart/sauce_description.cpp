/*
 * Turns a SAUCE record into lines of text for display. SauceDescriptionOfFile reads the record
 * from the end of a file and hands it to SauceDescription, which collects the lines in display
 * order and joins them. The helpers that word the type and size return an empty string when the
 * record gives them nothing to say, and such fields get no line. Numbers from the record are
 * checked against the name tables before they index them.
 */
#include "sauce_description.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// The kinds of data, by the record's DataType.
enum DataType : std::uint8_t { None, Character, Bitmap, Vector, Audio, BinaryText, XBin, Archive, Executable };

// Indexed by the DataType number, so the order must match the enum.
constexpr std::array<std::string_view, 9> DataTypeNames = {
    "", "Character", "Bitmap", "Vector", "Audio", "BinaryText", "XBin", "Archive", "Executable"};

// The file types of the kinds of data that name theirs, by FileType.
std::vector<std::string_view> FileTypeNames(std::uint8_t dataType) {
    // A name's position in its list is its FileType number. Kinds without a list get an empty one,
    // which makes TypeInWords fall back on the kind's name alone.
    switch (dataType) {
    case Character:
        return {"ASCII", "ANSi", "ANSiMation", "RIP script", "PCBoard", "Avatar", "HTML", "Source", "TundraDraw"};
    case Bitmap:
        return {"GIF", "PCX", "LBM/IFF", "TGA", "FLI", "FLC", "BMP", "GL", "DL", "WPG", "PNG", "JPG", "MPG", "AVI"};
    case Vector: return {"DXF", "DWG", "WPG", "3DS"};
    case Audio:
        return {"MOD", "669", "STM", "S3M", "MTM", "FAR", "ULT", "AMF", "DMF", "OKT", "ROL", "CMF", "MID",
                "SADT", "VOC", "WAV", "SMP8", "SMP8S", "SMP16", "SMP16S", "PATCH8", "PATCH16", "XM", "HSC", "IT"};
    case Archive: return {"ZIP", "ARJ", "LZH", "ARC", "TAR", "ZOO", "RAR", "UHA", "PAK", "SQZ"};
    default: return {};
    }
}

// These values are positions in the Character list of FileTypeNames, so the two must stay in step.
enum CharacterFile : std::uint8_t { Ascii, Ansi, AnsiMation, RipScript, PcBoard, Avatar, Html, Source, TundraDraw };

// Character art drawn in a grid whose columns and rows TInfo1 and TInfo2 give.
bool DeclaresGrid(const SauceRecord& record) {
    if (record.dataType == XBin) return true;
    if (record.dataType != Character) return false;
    switch (record.fileType) {
    case Ascii: case Ansi: case AnsiMation: case PcBoard: case Avatar: case TundraDraw: return true;
    default: return false;
    }
}

// Character art for which the flags (iCE colour) and the font name are given.
bool HasTextFlags(const SauceRecord& record) {
    return record.dataType == BinaryText ||
           (record.dataType == Character &&
            (record.fileType == Ascii || record.fileType == Ansi || record.fileType == AnsiMation));
}

std::string TypeInWords(const SauceRecord& record) {
    // The type is a raw byte from the file, so values from 9 to 255 can arrive and must be stopped
    // before the lookup.
    if (record.dataType == None || record.dataType >= DataTypeNames.size()) return {};
    const std::string dataType(DataTypeNames[record.dataType]);
    const std::vector<std::string_view> fileTypes = FileTypeNames(record.dataType);
    // Character with file type 1 gives "ANSi (Character)"; with file type 200 it gives just
    // "Character".
    if (record.fileType < fileTypes.size()) return std::string(fileTypes[record.fileType]) + " (" + dataType + ")";
    return dataType;
}

std::string SizeInWords(const SauceRecord& record) {
    // For BinaryText, file type 80 means 160 columns; no row count is given, so the result is "160
    // characters wide".
    const unsigned columns = DeclaresGrid(record) ? record.typeInfo[0]
                             : record.dataType == BinaryText ? 2u * record.fileType  // its file type is half its width
                                                             : 0u;
    const unsigned rows = DeclaresGrid(record) ? record.typeInfo[1] : 0u;
    // Without a width, a row count alone is not shown.
    if (columns == 0) return {};
    if (rows == 0) return std::to_string(columns) + " characters wide";
    return std::to_string(columns) + " \u00D7 " + std::to_string(rows) + " characters";
}

std::string DateInWords(const SauceDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

}  // namespace

std::string SauceDescription(const SauceRecord& record) {
    std::vector<std::string> lines;
    auto add = [&](const char* label, const std::string& value) {
        if (!value.empty()) lines.push_back(std::string(label) + ": " + value);
    };
    add("Title", record.title);
    add("Author", record.author);
    add("Group", record.group);
    if (record.date) add("Date", DateInWords(*record.date));
    add("Type", TypeInWords(record));
    add("Size", SizeInWords(record));
    if (HasTextFlags(record)) {
        // This value is never empty, so the line appears for every record that passes
        // HasTextFlags.
        add("iCE colour", record.flags & 1 ? "yes" : "no");
        add("Font", record.fontName);
    }
    if (!record.comments.empty()) {
        // The empty string becomes the separating blank line, needed only when fields precede the
        // comments.
        if (!lines.empty()) lines.emplace_back();
        lines.insert(lines.end(), record.comments.begin(), record.comments.end());
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

std::string SauceDescriptionOfFile(const std::string& path) {
    // The limit covers the largest request ReadSauceRecord makes, a record with 255 comment lines.
    const std::optional<SauceRecord> record = ReadSauceRecord(platform::OpenFileEnd(path, MaxSauceBytes));
    return record ? SauceDescription(*record) : std::string();
}
