/*
 * Builds test pictures in memory and encodes them as PNG, TIFF, GIF, BMP and others, through the
 * libraries or by hand, returning the file's bytes as a string. A fixture usually starts as a
 * QImage from one of the pattern functions, passes through an encoder, and may then have its
 * header patched by a With... function so that it claims another size. PixelsMatch compares a
 * decoded result with the picture it came from. Most encoder failures are recorded as test
 * failures without ending the test, so a caller may go on with an empty or incomplete string.
 */
#include "picture_fixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include <QBuffer>
#include <QImageWriter>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "test_support.h"

namespace picturetest {
namespace {

// Repeats a short pattern along both axes. Binary makes (0,0) and (2,1) transparent and (1,0)
// opaque; Partial gives (1,1) the level at (1 + 2) % 4 = 3, which is 64. Partial also contains
// fully transparent pixels.
std::uint8_t AlphaAt(Alpha alpha, int x, int y) {
    switch (alpha) {
    case Alpha::None: return 255;
    case Alpha::Binary: return (x + y) % 3 == 0 ? 0 : 255;
    case Alpha::Partial: {
        static constexpr std::uint8_t levels[] = {255, 160, 0, 64};
        return levels[(x + 2 * y) % 4];
    }
    }
    return 255;
}

// Overwrites four bytes in place, highest first; the string must already reach at + 4. The cast to
// char keeps only the low eight bits of each shifted value.
void PutBigEndian32(std::string& data, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void PutLittle16(std::string& data, std::size_t at, std::uint32_t value) {
    data[at] = static_cast<char>(value & 0xFF);
    data[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void PutLittle32(std::string& data, std::size_t at, std::uint32_t value) {
    PutLittle16(data, at, value & 0xFFFF);
    PutLittle16(data, at + 2, value >> 16);
}

// Each char goes through uint8_t first: where char is signed, a byte such as 0xFF would otherwise
// widen to -1 and set all the higher bits.
std::uint32_t Little16(const std::string& data, std::size_t at) {
    return static_cast<std::uint8_t>(data[at]) | (static_cast<std::uint8_t>(data[at + 1]) << 8);
}

std::uint32_t Little32(const std::string& data, std::size_t at) {
    return Little16(data, at) | (Little16(data, at + 2) << 16);
}

// libpng's write callback: the io pointer is the string given to png_set_write_fn, which must
// therefore outlive the writing.
void AppendToString(png_structp png, png_bytep data, std::size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// libpng requires an error handler not to return. This one jumps back to the setjmp in the row
// writer, which then returns false.
[[noreturn]] void PngWriteFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The palette of a picture with at most 256 colours (fully transparent pixels share index 0).
struct Indexed {
    std::vector<QRgb> palette;
    std::vector<std::uint8_t> indices;
    bool hasTransparent = false;
};

// Maps each pixel to a palette index, row by row, numbering colours in order of first appearance.
// Index 0 is taken by the transparent entry even in an opaque picture, so the first opaque colour
// gets index 1 and 255 places remain for the others.
Indexed ToIndexed(const QImage& picture) {
    Indexed result;
    std::map<QRgb, int> known;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (const QRgb pixel : {qRgba(0, 0, 0, 0)}) {
        known[pixel] = 0;
        result.palette.push_back(pixel);
    }
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            QRgb pixel = argb.pixel(x, y);
            // Transparent pixels may still carry different hidden colours; folding them into one
            // value keeps them from using up palette entries.
            if (qAlpha(pixel) == 0) {
                pixel = qRgba(0, 0, 0, 0);
                result.hasTransparent = true;
            }
            // The size is read before the colour is appended, so a new colour's number equals its
            // position in the palette.
            auto [it, added] = known.emplace(pixel, static_cast<int>(result.palette.size()));
            if (added) result.palette.push_back(pixel);
            result.indices.push_back(static_cast<std::uint8_t>(it->second));
        }
    }
    // This records a failure but does not stop: beyond 256 entries the indices above have already
    // wrapped to eight bits.
    EXPECT_LE(result.palette.size(), 256u) << "test picture has too many colours for a palette";
    return result;
}

// Holds the libpng calls that may fail, so that the jump lands in a function still active while
// the rows and the output string belong to the caller. Rows must already be in the layout's sample
// format, one vector per picture row.
bool WritePngRows(png_structp png, png_infop info, const QImage& picture, PngLayout layout,
                  std::vector<std::vector<png_byte>>& rows, const Indexed& indexed) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, picture.width(), picture.height(), layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> colours;
        std::vector<png_byte> alphas;
        for (QRgb entry : indexed.palette) {
            colours.push_back({static_cast<png_byte>(qRed(entry)), static_cast<png_byte>(qGreen(entry)),
                               static_cast<png_byte>(qBlue(entry))});
            alphas.push_back(static_cast<png_byte>(qAlpha(entry)));
        }
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        // One alpha per palette entry, in the same order, so index 0 stays transparent for the
        // reader.
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    // Takes all full-width rows at once because an interlaced file is written in several passes
    // over the same rows; libpng picks each pass's pixels itself.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

// Colour channels are linear in x and y and wrap at 256: (0,0) has red 0, green 5, blue 90, and
// (1,0) has 19, 5, 101.
QImage DetailPicture(int width, int height, Alpha alpha) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgba((x * 19 + y * 3) & 0xFF, (y * 37 + 5) & 0xFF, (x * 11 + y * 23 + 90) & 0xFF,
                                         AlphaAt(alpha, x, y)));
    // RGB32 makes hasAlphaChannel() false, which is how TiffBytes chooses three samples per pixel
    // instead of four.
    return alpha == Alpha::None ? picture.convertToFormat(QImage::Format_RGB32) : picture;
}

QImage GreyPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For (3,2) the level is 51 + 82 = 133; larger sums wrap at 256.
            const int level = (x * 17 + y * 41) & 0xFF;
            picture.setPixel(x, y, qRgb(level, level, level));
        }
    return picture;
}

// The colour number grows by 1 per block to the right and 3 per block down, modulo 8, so touching
// blocks differ, diagonal ones too. Pixel (20,40) lies in block (1,2) and takes colour 1 + 6 = 7.
QImage BlockPicture(int width, int height) {
    static constexpr QRgb colours[] = {qRgb(230, 30, 30), qRgb(30, 200, 40), qRgb(20, 40, 220), qRgb(240, 240, 30),
                                       qRgb(250, 250, 250), qRgb(10, 10, 10), qRgb(200, 40, 200), qRgb(40, 210, 210)};
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, colours[(x / 16 + 3 * (y / 16)) % 8]);
    return picture;
}

// Turns the picture into raw rows first, then lets libpng compress them into the string. Each
// sample takes one byte, or two at depth 16, and nothing packs smaller ones, so the layout's bit
// depth must be 8 or 16, and 8 for a palette. A failed write gives an empty string and a test
// failure.
std::string PngBytes(const QImage& picture, PngLayout layout) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const Indexed indexed = layout.colorType == PNG_COLOR_TYPE_PALETTE ? ToIndexed(picture) : Indexed{};
    std::vector<std::vector<png_byte>> rows(argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        auto& row = rows[y];
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            auto sample = [&](int value) {
                if (layout.bitDepth == 16) row.push_back(static_cast<png_byte>(value));  // v * 257: high = low = v
                row.push_back(static_cast<png_byte>(value));
            };
            switch (layout.colorType) {
            // Only red is read, so the picture should already be grey for the file to show the
            // same image.
            case PNG_COLOR_TYPE_GRAY: sample(qRed(pixel)); break;
            case PNG_COLOR_TYPE_RGB: sample(qRed(pixel)); sample(qGreen(pixel)); sample(qBlue(pixel)); break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                sample(qRed(pixel)); sample(qGreen(pixel)); sample(qBlue(pixel)); sample(qAlpha(pixel));
                break;
            case PNG_COLOR_TYPE_PALETTE: row.push_back(indexed.indices[y * argb.width() + x]); break;
            }
        }
    }
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngWriteFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, &AppendToString, nullptr);
    const bool written = WritePngRows(png, info, picture, layout, rows, indexed);
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(written) << "libpng could not write the fixture";
    return written ? out : std::string();
}

// Writes through a file and reads it back. The name is fixed, so a file left there by an earlier
// call is overwritten; the returned string is independent of it.
std::string TiffBytes(const QImage& picture, std::uint16_t compression) {
    const std::string path = torvtest::TemporaryDirectory() + "/fixture.tif";
    const bool alpha = picture.hasAlphaChannel();
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        ADD_FAILURE() << "libtiff could not create " << path;
        return {};
    }
    const int samples = alpha ? 4 : 3;
    // TIFFSetField takes variable arguments, so the compiler cannot convert them: sizes must be
    // passed as the 32-bit type libtiff reads.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(argb.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(argb.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(argb.height()));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (alpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // The JPEG settings belong to the codec, so they are valid only once the compression tag is
    // set. The file stores YCbCr, while the RGB colour mode lets the rows below stay RGB and
    // leaves the conversion to libtiff.
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    std::vector<std::uint8_t> row(argb.width() * samples);
    bool written = true;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            row[x * samples + 0] = qRed(pixel);
            row[x * samples + 1] = qGreen(pixel);
            row[x * samples + 2] = qBlue(pixel);
            if (alpha) row[x * samples + 3] = qAlpha(pixel);
        }
        // After the first failed row, the remaining rows are no longer passed to libtiff.
        written = written && TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    // Closing writes what is still pending, including the directory, so the file can be read back
    // only after this.
    TIFFClose(tiff);
    EXPECT_TRUE(written) << "libtiff could not write the fixture";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace {

bool WriteBlankPngRows(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Level 1 is zlib's fastest setting, which matters when a test asks for a huge picture; blank
    // rows shrink well even so.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // Eight pixels share a byte, rounded up: a width of 10 needs (10 + 7) / 8 = 2 bytes. The same
    // zero row serves for the whole height.
    std::vector<png_byte> row((width + 7) / 8, 0);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string BlankPng(std::uint32_t width, std::uint32_t height) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngWriteFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, &AppendToString, nullptr);
    const bool written = WriteBlankPngRows(png, info, width, height);
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(written) << "libpng could not write the fixture";
    return written ? out : std::string();
}

std::string BlankTiff(std::uint32_t width, std::uint32_t height) {
    const std::string path = torvtest::TemporaryDirectory() + "/blank.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        ADD_FAILURE() << "libtiff could not create " << path;
        return {};
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    // Strips of 64 rows limit how much libtiff has to hold before writing, whatever the height.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64u);
    std::vector<std::uint8_t> row((width + 7) / 8, 0);
    bool written = true;
    for (std::uint32_t y = 0; y < height && written; ++y) written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    TIFFClose(tiff);
    EXPECT_TRUE(written) << "libtiff could not write the fixture";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace {

// Packs GIF codes least significant bit first.
struct CodeWriter {
    std::string bytes;
    std::uint32_t pending = 0;
    int pendingBits = 0;
    // Adds the code above the bits still waiting, then emits whole bytes from the bottom. Put(256,
    // 9) emits 0x00 and keeps one bit, 1; Put(5, 9) then makes 1 | 5 << 1 = 11, emits 0x0B and
    // keeps two zero bits. Fewer than eight bits wait between calls.
    void Put(int code, int width) {
        pending |= static_cast<std::uint32_t>(code) << pendingBits;
        pendingBits += width;
        while (pendingBits >= 8) {
            bytes.push_back(static_cast<char>(pending & 0xFF));
            pending >>= 8;
            pendingBits -= 8;
        }
    }
    // Emits the last partial byte, zero in its unused high bits. Without it the end code could be
    // cut off.
    void Flush() {
        if (pendingBits > 0) bytes.push_back(static_cast<char>(pending & 0xFF));
        pending = 0;
        pendingBits = 0;
    }
};

// LZW data that never uses the string table: a clear code comes before the table would grow
// past 9-bit codes, so every code is one 9-bit palette index.
std::string LzwWithoutStrings(const std::vector<std::uint8_t>& indices) {
    constexpr int ClearCode = 256, EndCode = 257, CodeBits = 9;
    CodeWriter writer;
    int sinceClear = 0;
    writer.Put(ClearCode, CodeBits);
    for (const std::uint8_t index : indices) {
        // A decoder adds a string for every code after the first since a clear. After 250 indices
        // it has added 249, numbered 258 to 506, still short of 512, where codes would widen to
        // ten bits.
        if (sinceClear == 250) {
            writer.Put(ClearCode, CodeBits);
            sinceClear = 0;
        }
        writer.Put(index, CodeBits);
        ++sinceClear;
    }
    writer.Put(EndCode, CodeBits);
    writer.Flush();
    return writer.bytes;
}

void AppendLittle16(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

// Converts to palette indices, arranges the rows in storage order, then writes header, palette,
// optional transparency block and image data. The size fields hold 16 bits, so larger sizes would
// be cut.
std::string GifBytes(const QImage& picture, bool interlaced) {
    const Indexed indexed = ToIndexed(picture);
    const int width = picture.width(), height = picture.height();
    std::vector<std::uint8_t> stored;
    std::vector<int> rowOrder;
    if (interlaced) {
        // Each pair is a pass's first row and step. For a height of 10 the stored order is 0, 8,
        // 4, 2, 6, 1, 3, 5, 7, 9.
        for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = first; y < height; y += step) rowOrder.push_back(y);
    } else {
        for (int y = 0; y < height; ++y) rowOrder.push_back(y);
    }
    for (const int y : rowOrder)
        stored.insert(stored.end(), indexed.indices.begin() + y * width, indexed.indices.begin() + (y + 1) * width);

    std::string out = "GIF89a";
    AppendLittle16(out, width);
    AppendLittle16(out, height);
    out.push_back(static_cast<char>(0xF7));  // global table of 256 entries, 8-bit colour
    out.push_back(0);                        // background index
    out.push_back(0);                        // no aspect ratio
    // Unused entries are filled with black so the table keeps its fixed 768 bytes; WithGifSize
    // depends on that length.
    for (int i = 0; i < 256; ++i) {
        const QRgb entry = i < static_cast<int>(indexed.palette.size()) ? indexed.palette[i] : 0;
        out.push_back(static_cast<char>(qRed(entry)));
        out.push_back(static_cast<char>(qGreen(entry)));
        out.push_back(static_cast<char>(qBlue(entry)));
    }
    if (indexed.hasTransparent) {  // graphic control: index 0 is transparent
        // The explicit length is needed because the block contains zero bytes, at which a plain C
        // string would end.
        out += std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);
    }
    out.push_back(0x2C);
    AppendLittle16(out, 0);
    AppendLittle16(out, 0);
    AppendLittle16(out, width);
    AppendLittle16(out, height);
    out.push_back(interlaced ? 0x40 : 0x00);
    out.push_back(8);  // LZW minimum code size
    const std::string data = LzwWithoutStrings(stored);
    // GIF data travels in blocks of at most 255 bytes, each led by its length: 600 bytes become
    // blocks of 255, 255 and 90. A zero length, added afterwards, ends the chain.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<char>(length));
        out.append(data, at, length);
    }
    out.push_back(0);     // end of the image's data
    out.push_back(0x3B);  // trailer
    return out;
}

// Computes the whole layout first, allocates a zeroed string of the final size and fills it by
// offset, so padding needs no code of its own.
std::string Os2BmpBytes(const QImage& picture, int bitsPerPixel, Os2Palette kept) {
    constexpr std::size_t FileHeaderBytes = 14, CoreHeaderBytes = 12;
    const int width = picture.width(), height = picture.height();
    std::vector<QRgb> palette;
    std::map<QRgb, int> indexOf;
    if (bitsPerPixel <= 8) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (indexOf.emplace(picture.pixel(x, y) | 0xFF000000, static_cast<int>(palette.size())).second)
                    palette.push_back(picture.pixel(x, y) | 0xFF000000);
        EXPECT_LE(palette.size(), std::size_t{1} << bitsPerPixel) << "test picture has too many colours";
        if (kept == Os2Palette::Full) palette.resize(std::size_t{1} << bitsPerPixel, qRgb(0, 0, 0));
    }
    const std::size_t paletteBytes = 3 * palette.size();
    // Rounds the row's bits up to whole 32-bit words. Five pixels at 4 bits are 20 bits, so (20 +
    // 31) / 32 * 4 = 4 bytes; at 24 bits they are 120 bits and take 16 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
    // A full 16-colour palette gives 14 + 12 + 48 = 74.
    const std::size_t pixelOffset = FileHeaderBytes + CoreHeaderBytes + paletteBytes;
    std::string out(pixelOffset + stride * height, '\0');
    out[0] = 'B';
    out[1] = 'M';
    PutLittle32(out, 2, static_cast<std::uint32_t>(out.size()));
    PutLittle32(out, 10, static_cast<std::uint32_t>(pixelOffset));
    PutLittle32(out, 14, CoreHeaderBytes);
    PutLittle16(out, 18, width);
    PutLittle16(out, 20, height);
    PutLittle16(out, 22, 1);  // planes
    PutLittle16(out, 24, bitsPerPixel);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        out[26 + 3 * i] = static_cast<char>(qBlue(palette[i]));
        out[26 + 3 * i + 1] = static_cast<char>(qGreen(palette[i]));
        out[26 + 3 * i + 2] = static_cast<char>(qRed(palette[i]));
    }
    for (int y = 0; y < height; ++y) {
        // The top row is stored last: with a height of 3, y = 0 starts two strides after the pixel
        // offset.
        const std::size_t row = pixelOffset + stride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = picture.pixel(x, y) | 0xFF000000;
            if (bitsPerPixel == 24) {
                out[row + 3 * x] = static_cast<char>(qBlue(pixel));
                out[row + 3 * x + 1] = static_cast<char>(qGreen(pixel));
                out[row + 3 * x + 2] = static_cast<char>(qRed(pixel));
                continue;
            }
            const int bit = x * bitsPerPixel;  // from the byte's high bits down
            // ORs into a byte that starts as zero, so pixels sharing it do not erase each other.
            // At 4 bits, x = 0 is shifted by 4 and x = 1 by 0; at 1 bit, x = 10 lands in byte 1
            // with a shift of 5.
            out[row + bit / 8] = static_cast<char>(static_cast<std::uint8_t>(out[row + bit / 8]) |
                                                   (indexOf[pixel] << (8 - bitsPerPixel - bit % 8)));
        }
    }
    return out;
}

std::string ToolkitBytes(const QImage& picture, const char* format, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The highest quality keeps JPEG loss small, so comparisons can use a low tolerance.
    writer.setQuality(100);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(picture)) << "the toolkit could not write " << format << ": "
                                       << writer.errorString().toStdString();
    return bytes.toStdString();
}

std::string WithPngSize(std::string png, std::uint32_t width, std::uint32_t height) {
    // Signature (8), IHDR length (4), "IHDR" (4), width, height; its CRC covers type and data.
    constexpr std::size_t TypeAt = 12, DataAt = 16, CrcAt = 16 + 13;
    PutBigEndian32(png, DataAt, width);
    PutBigEndian32(png, DataAt + 4, height);
    // The checksum is renewed over the 4 type bytes and 13 data bytes after the size changes;
    // otherwise a reader could reject the file for its CRC before looking at the size.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + TypeAt), 4 + 13);
    PutBigEndian32(png, CrcAt, static_cast<std::uint32_t>(crc));
    return png;
}

// Follows the directory offset at byte 4, then walks its 12-byte entries: tag, type, count, value.
// The tag must already exist, since nothing is inserted; if it is missing, the bytes come back
// unchanged with a test failure.
std::string WithTiffTag(std::string tiff, std::uint16_t tag, std::uint32_t value) {
    EXPECT_EQ(tiff.substr(0, 2), "II") << "only little-endian fixtures are edited";
    const std::size_t directory = Little32(tiff, 4);
    const std::size_t entries = Little16(tiff, directory);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (Little16(tiff, entry) != tag) continue;
        // Retyping the entry as a single LONG lets any 32-bit value sit in the entry itself, even
        // where the tag was a 16-bit SHORT.
        PutLittle16(tiff, entry + 2, TIFF_LONG);
        PutLittle32(tiff, entry + 4, 1);
        PutLittle32(tiff, entry + 8, value);
        return tiff;
    }
    ADD_FAILURE() << "the fixture has no tag " << tag;
    return tiff;
}

std::string WithJpegSize(std::string jpeg, std::uint16_t width, std::uint16_t height) {
    // Starts after the two-byte start marker and hops from segment to segment. Offsets 5 to 8 skip
    // marker, length and precision, and height comes before width.
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        const auto marker = static_cast<std::uint8_t>(jpeg[at + 1]);
        const std::size_t length = (static_cast<std::uint8_t>(jpeg[at + 2]) << 8) | static_cast<std::uint8_t>(jpeg[at + 3]);
        if (marker == 0xC0 || marker == 0xC2) {  // baseline or progressive frame header
            jpeg[at + 5] = static_cast<char>(height >> 8);
            jpeg[at + 6] = static_cast<char>(height & 0xFF);
            jpeg[at + 7] = static_cast<char>(width >> 8);
            jpeg[at + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
        // followed by one at 20.
        at += 2 + length;
    }
    ADD_FAILURE() << "the fixture has no frame header";
    return jpeg;
}

// Changes both the screen size and the image's own size, so the two agree.
std::string WithGifSize(std::string gif, std::uint16_t width, std::uint16_t height) {
    PutLittle16(gif, 6, width);
    PutLittle16(gif, 8, height);
    // The search begins after the 13 header bytes and the palette, since a colour byte there could
    // equal the image separator.
    const std::size_t image = gif.find('\x2C', 13 + 3 * 256);  // our writer's global table has 256 entries
    PutLittle16(gif, image + 5, width);
    PutLittle16(gif, image + 7, height);
    return gif;
}

// Fits headers with 32-bit sizes at offsets 18 and 22, not the 16-bit fields Os2BmpBytes writes. A
// negative value keeps its two's complement bits.
std::string WithBmpSize(std::string bmp, std::int32_t width, std::int32_t height) {
    PutLittle32(bmp, 18, static_cast<std::uint32_t>(width));
    PutLittle32(bmp, 22, static_cast<std::uint32_t>(height));
    return bmp;
}

::testing::AssertionResult PixelsMatch(const QImage& actual, const QImage& expected, int tolerance,
                                       int blockEdge) {
    // With blockEdge 2, positions 0, 1, 14 and 15 of each block are skipped. A value of 8 or more
    // would skip every pixel and make the comparison pass without looking.
    auto nearEdge = [blockEdge](int v) {
        const int inBlock = v % 16;
        return blockEdge > 0 && (inBlock < blockEdge || inBlock >= 16 - blockEdge);
    };
    // Sizes must agree before the loops, which use the expected size to read both pictures.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << ", expected "
                                             << expected.width() << "x" << expected.height();
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    int mismatches = 0;
    std::ostringstream first;
    for (int y = 0; y < e.height(); ++y) {
        for (int x = 0; x < e.width(); ++x) {
            if (nearEdge(x) || nearEdge(y)) continue;
            const QRgb got = a.pixel(x, y), want = e.pixel(x, y);
            bool same = std::abs(qAlpha(got) - qAlpha(want)) <= tolerance;
            if (qAlpha(want) != 0)
                same = same && std::abs(qRed(got) - qRed(want)) <= tolerance &&
                       std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
                       std::abs(qBlue(got) - qBlue(want)) <= tolerance;
            // The counter is raised only for a mismatch, and its old value is 0 just once, so the
            // message describes the first one in row order.
            if (!same && mismatches++ == 0)
                first << std::hex << "first at (" << std::dec << x << "," << y << "): got 0x" << std::hex << got
                      << ", expected 0x" << want;
        }
    }
    if (mismatches == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::dec << mismatches << " pixels differ; " << first.str();
}

// A view without a copy: the string must outlive the span and stay unmodified. A temporary string
// lasts only to the end of the full expression.
std::span<const std::uint8_t> Bytes(const std::string& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

}  // namespace picturetest
