/*
 * Reads Windows raster fonts with FreeType into tables of glyph bits and gives them out as
 * handles. A face is first registered from memory through the calls that GdiExport hands out;
 * LoadFont then copies the best match into a numbered slot, so the registration may be removed
 * afterwards. The stock font takes a shorter way, read from built-in data when first asked for. A
 * handle of a loaded or stock font is the address of its RasterFont, and FontFromHandle accepts it
 * only while that font is still held here.
 */
#include "fonts.h"
#include "fonts_testing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_WINFONTS_H

#include "platform/core/object_table.h"
#include "platform/core/release_order.h"
#include "platform/sys/libraries.h"
#include "raster_font.h"

// The stock OEM_FIXED_FONT, a raster font file built into the program.
extern "C" const unsigned char OemFixedFontFile[];
extern const std::size_t OemFixedFontFileSize;

namespace platform {
namespace {

// The faces of one AddFontMemResourceEx call, kept together because its handle removes them
// together.
struct MemoryFontRegistration {
    std::vector<RasterFont> faces;
};

// Ordered by handle, so LoadFont meets older registrations first.
std::map<std::uintptr_t, MemoryFontRegistration> g_memoryFonts;
// Only counts up: a removed registration's handle is not given out again, and 0 is left to mean
// failure.
std::uintptr_t g_nextRegistration = 0x1000;
NumberedTable<RasterFont> g_fonts;
// Made once and then left in place, because its address is the handle.
std::unique_ptr<RasterFont> g_stockOemFixed;
std::set<std::string> g_hiddenGdiExports;

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // from 0x80 up would be as signed char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads every face of a FON (or FNT) file into raster fonts. Faces that are not fixed raster
// fonts with glyphs of at most 16 pixels across are skipped.
std::vector<RasterFont> ReadRasterFaces(const void* data, std::size_t size) {
    std::vector<RasterFont> faces;
    FT_Library library = nullptr;
    if (size == 0 || size > 16 * 1024 * 1024 || FT_Init_FreeType(&library) != 0) return faces;
    const auto* bytes = static_cast<const FT_Byte*>(data);
    // A first guess, enough to open face 0, which then tells the real number. At most 64 faces are
    // read.
    FT_Long faceCount = 1;
    for (FT_Long index = 0; index < faceCount && index < 64; ++index) {
        FT_Face face = nullptr;
        // A face that does not open ends the reading; the faces read before it are kept.
        if (FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), index, &face) != 0) break;
        faceCount = face->num_faces;
        FT_WinFNT_HeaderRec header{};
        if (FT_Get_WinFNT_Header(face, &header) == 0 && face->family_name &&
            header.pixel_height > 0 && header.pixel_height <= 64 &&
            header.first_char <= header.last_char) {
            RasterFont font;
            font.face = face->family_name;
            font.cellHeight = header.pixel_height;
            font.ascent = header.ascent;
            // The header counts the default character from the first one: first 32 and default 95
            // give code 127.
            font.defaultChar = std::min(255, header.first_char + header.default_char);
            bool usable = true;
            for (int code = header.first_char; code <= header.last_char && usable; ++code) {
                // The driver numbers glyphs from 1 for the first character; 0 is its .notdef.
                const FT_UInt glyphIndex = static_cast<FT_UInt>(code - header.first_char + 1);
                if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) != 0) continue;
                const FT_Bitmap& bitmap = face->glyph->bitmap;
                // One glyph in another pixel format or wider than 16 pixels rejects the whole
                // face, as a row has to fit in 16 bits.
                if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.width > 16) {
                    usable = false;
                    break;
                }
                RasterGlyph& glyph = font.glyphs[code];
                // FreeType gives the advance in 64ths of a pixel: 512 >> 6 is 8 pixels.
                glyph.width = static_cast<int>(face->glyph->advance.x >> 6);
                glyph.rows.assign(static_cast<std::size_t>(font.cellHeight), 0);
                const int rows = std::min<int>(static_cast<int>(bitmap.rows), font.cellHeight);
                for (int row = 0; row < rows; ++row) {
                    const unsigned char* line = bitmap.buffer + row * std::abs(bitmap.pitch);
                    // Bits are aligned to the left, with the leftmost pixel in bit 15 as
                    // DrawGlyphRow expects: a row 8 pixels wide holding 0x81 becomes 0x8100. The
                    // second byte fills the low half for widths of 9 to 16.
                    std::uint16_t bits = static_cast<std::uint16_t>(line[0] << 8);
                    if (bitmap.width > 8) bits |= line[1];
                    glyph.rows[row] = bits;
                }
            }
            if (usable) {
                // Codes outside the font draw its default character.
                for (int code = 0; code < 256; ++code)
                    if (code < header.first_char || code > header.last_char)
                        font.glyphs[code] = font.glyphs[font.defaultChar];
                faces.push_back(std::move(font));
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return faces;
}

std::uintptr_t AddFontMemResourceEx(const void* data, std::uint32_t size, void* /*reserved*/,
                                    std::uint32_t* fontsAdded) {
    // Cleared first, so every failing return reports zero fonts.
    if (fontsAdded) *fontsAdded = 0;
    if (!data) return 0;
    // The faces are copies, so the caller's data is not needed after the call.
    std::vector<RasterFont> faces = ReadRasterFaces(data, size);
    if (faces.empty()) return 0;
    if (fontsAdded) *fontsAdded = static_cast<std::uint32_t>(faces.size());
    const std::uintptr_t handle = g_nextRegistration++;
    g_memoryFonts[handle].faces = std::move(faces);
    return handle;
}

int RemoveFontMemResourceEx(std::uintptr_t handle) { return g_memoryFonts.erase(handle) ? 1 : 0; }

}  // namespace

// The exports of the pseudo-library "Gdi32.dll".
void* GdiExport(const std::string& name) {
    // Tested before the names, so a hidden export looks just like one that does not exist.
    if (g_hiddenGdiExports.count(name)) return nullptr;
    // The static_cast checks the function against the type callers cast back to: if the two
    // signatures drift apart, the build fails.
    if (name == "AddFontMemResourceEx")
        return reinterpret_cast<void*>(static_cast<AddFontMemResourceExFn>(&AddFontMemResourceEx));
    if (name == "RemoveFontMemResourceEx")
        return reinterpret_cast<void*>(static_cast<RemoveFontMemResourceExFn>(&RemoveFontMemResourceEx));
    return nullptr;
}

namespace {
// The initialiser is what matters, not the value: it signs the library up as the program starts.
[[maybe_unused]] const bool g_gdiProvided = ProvidePseudoLibrary("Gdi32.dll", GdiExport);
}  // namespace

void SetGdiExportHidden(const std::string& name, bool hidden) {
    if (hidden)
        g_hiddenGdiExports.insert(name);
    else
        g_hiddenGdiExports.erase(name);
}

FontHandle LoadFont(int n, const std::string& face, int height) {
    const std::string wanted = Lower(face);
    // The sign is dropped, so -12 and 12 ask for the same size.
    const int wantedHeight = std::abs(height);
    const RasterFont* best = nullptr;
    for (const auto& [handle, registration] : g_memoryFonts) {
        for (const RasterFont& candidate : registration.faces) {
            if (Lower(candidate.face) != wanted) continue;
            // Strictly nearer, so a tie keeps the face met first: for 13, a 12 met before a 14
            // stays. Height 0 takes the first face of that name.
            if (!best || (wantedHeight != 0 && std::abs(candidate.cellHeight - wantedHeight) <
                                                   std::abs(best->cellHeight - wantedHeight)))
                best = &candidate;
        }
    }
    if (!best) {
        // A failed load also empties slot n, so an older font does not linger under that number.
        g_fonts.Free(n);
        return 0;
    }
    // The handle is the address of the copy, not of the registered face.
    return reinterpret_cast<FontHandle>(&g_fonts.Create(n, std::make_unique<RasterFont>(*best)));
}

void FreeFont(int n) { g_fonts.Free(n); }
bool IsFont(int n) { return g_fonts.Get(n) != nullptr; }
FontHandle FontId(int n) { return reinterpret_cast<FontHandle>(g_fonts.Get(n)); }

FontHandle StockOemFixedFont() {
    if (!g_stockOemFixed) {
        auto faces = ReadRasterFaces(OemFixedFontFile, OemFixedFontFileSize);
        // A failure is not remembered; the next call reads the data again.
        if (faces.empty()) return 0;
        g_stockOemFixed = std::make_unique<RasterFont>(std::move(faces.front()));
    }
    return reinterpret_cast<FontHandle>(g_stockOemFixed.get());
}

// Counts usable faces, not registrations: one file may bring several.
int RegisteredMemoryFaceCount() {
    int count = 0;
    for (const auto& [handle, registration] : g_memoryFonts) count += static_cast<int>(registration.faces.size());
    return count;
}

const RasterFont* FontFromHandle(std::uintptr_t handle) {
    if (handle == 0) return nullptr;
    if (g_stockOemFixed && handle == reinterpret_cast<std::uintptr_t>(g_stockOemFixed.get()))
        return g_stockOemFixed.get();
    // Compares addresses only, so a stale or foreign value is never followed as a pointer.
    for (int n : g_fonts.Numbers())
        if (reinterpret_cast<std::uintptr_t>(g_fonts.Get(n)) == handle) return g_fonts.Get(n);
    return nullptr;
}

namespace {

// Frees the numbered fonts only; registrations and the stock font last until the program's static
// objects are destroyed.
void ReleaseAllFonts() { g_fonts.FreeAll(); }

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::Fonts, ReleaseAllFonts);

}  // namespace

}  // namespace platform
