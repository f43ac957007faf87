// The PNG decoder: libpng reading a picture from a block of memory.
//
// libpng reports errors by jumping back to setjmp, over our frames. So every frame it can jump
// over, and the frame that calls setjmp, holds only plain data; the image and the row table live
// in the caller, whose destructors run normally.
#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QImage>
#include <png.h>

#include "decoders.h"
#include "image_loader.h"
#include "platform/core/log.h"

namespace platform {
namespace {

constexpr std::size_t PngSignatureBytes = 8;

struct MemorySource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, std::size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) png_error(png, "truncated");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// Why the reading stopped, libpng's own text or ours, kept for the developers' log. Plain data,
// as it lives across the jump.
struct ErrorText {
    char text[256] = "";
};

void KeepReason(png_structp png, const char* reason) {
    if (auto* error = static_cast<ErrorText*>(png_get_error_ptr(png)))
        std::snprintf(error->text, sizeof error->text, "%s", reason ? reason : "");
}

// A picture that cannot be read is simply refused; libpng must not print anything.
[[noreturn]] void StopReading(png_structp png, png_const_charp message) {
    KeepReason(png, message);
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Reads header and pixels into *image as 8-bit RGBA or RGBX. Returns false for anything libpng
// refuses and for pictures that are empty or too large; no pixel memory is taken before the
// size has been checked.
bool ReadWholeImage(png_structp png, png_infop info, QImage* image, std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;

    png_set_sig_bytes(png, PngSignatureBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || static_cast<std::int64_t>(width) * height > MaxPicturePixels) {
        KeepReason(png, "no pixels, or more than a picture may have");
        return false;
    }

    const int colorType = png_get_color_type(png, info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);       // palette to RGB, grey below 8 bits to 8 bits, tRNS to alpha
    png_set_scale_16(png);     // 16-bit samples to 8
    png_set_gray_to_rgb(png);
    if (!hasAlpha) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);  // png_read_image then runs every pass
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4) {
        KeepReason(png, "rows did not become 8-bit RGBA");
        return false;
    }

    *image = QImage(static_cast<int>(width), static_cast<int>(height),
                    hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (image->isNull()) {
        KeepReason(png, "no memory for the pixels");
        return false;
    }
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = image->scanLine(static_cast<int>(y));
    png_read_image(png, rows->data());
    // A file cut after its pixel data still counts as damaged.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<QImage> DecodePng(std::span<const std::uint8_t> data) {
    if (data.size() < PngSignatureBytes || png_sig_cmp(data.data(), 0, PngSignatureBytes) != 0)
        return std::nullopt;

    ErrorText error;
    ReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, &StopReading, &IgnoreWarning);
    if (!structs.png) return std::nullopt;
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info) return std::nullopt;

    MemorySource source{data.data(), data.size(), PngSignatureBytes};
    png_set_read_fn(structs.png, &source, &ReadFromMemory);

    QImage image;
    std::vector<png_bytep> rows;
    if (!ReadWholeImage(structs.png, structs.info, &image, &rows)) {
        qCWarning(PictureLog, "PNG refused: %s", error.text);
        return std::nullopt;
    }
    return image;
}

}  // namespace platform
