/*
 * Scans names as plain bytes, without touching the file system. FileExtension and FileNamePart
 * walk backwards, so the first dot or separator they meet is the last one in the name.
 */
#include "file_extension.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string FileExtension(std::string_view fileName) {
    for (std::size_t i = fileName.size(); i-- > 0;) {
        if (IsSeparator(fileName[i])) return {};
        if (fileName[i] == '.') {
            std::string_view extension = fileName.substr(i + 1);
            // With no quote, find gives npos and substr keeps the whole rest; `a.mod" x` gives
            // "mod".
            return std::string(extension.substr(0, extension.find('"')));
        }
    }
    return {};
}

std::string LowerCaseExtension(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        // Where char is signed, 0xC0 would be negative and miss the second range.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDF))
            c = static_cast<char>(byte + 0x20);
    }
    return lower;
}

std::string LowerCaseFileExtension(std::string_view fileName) {
    return LowerCaseExtension(FileExtension(fileName));
}

std::string FileNamePart(std::string_view path) {
    for (std::size_t i = path.size(); i-- > 0;)
        if (IsSeparator(path[i])) return std::string(path.substr(i + 1));
    return std::string(path);
}

bool ListsExtension(std::string_view extensions, std::string_view extension) {
    return extensions.find(extension) != std::string_view::npos;
}
