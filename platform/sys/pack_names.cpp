/*
 * Judges file names and pack entry names as text alone, touching no file. IsPackName compares
 * endings, IsUtf8 checks bytes, and SafeEntryPath relies on IsUtf8 before it rebuilds a name
 * folder by folder. No state is kept between calls, so they need no order.
 */
#include "pack_names.h"

#include <array>
#include <cctype>

namespace platform {

bool IsPackName(std::string_view name) {
    static constexpr std::array<std::string_view, 15> Endings = {
        ".zip", ".lha", ".lzh", ".rar", ".7z", ".tar", ".tgz", ".tar.gz", ".tbz2",
        ".tar.bz2", ".txz", ".tar.xz", ".tzst", ".tar.zst", ".tbz",
    };
    for (std::string_view ending : Endings) {
        // Something must stand before the ending: ".zip" alone is not a pack name, "a.zip" is.
        if (name.size() <= ending.size()) continue;
        const std::string_view tail = name.substr(name.size() - ending.size());
        bool same = true;
        for (std::size_t i = 0; i < ending.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(tail[i])) == ending[i];
        if (same) return true;
    }
    return false;
}

bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t code;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07;
        } else {
            // Continuation bytes cannot lead, C0 and C1 could only begin overlong forms of ASCII,
            // and F5 upwards would pass U+10FFFF.
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::optional<std::string> SafeEntryPath(std::string_view name) {
    if (!IsUtf8(name) || name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string path;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view folder = name.substr(start, end - start);
        // Refused even where the path would stay inside, as in "a/../b"; a folder named "..a"
        // passes.
        if (folder == "..") return std::nullopt;
        if (!folder.empty() && folder != ".") {
            // The slash goes in only between kept folders, so "/a//./b/" becomes "a/b".
            if (!path.empty()) path += '/';
            path += folder;
        }
        start = end + 1;
    }
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace platform
