// The TIFF decoder: libtiff reading a picture from a block of memory.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <QImage>
#include <tiffio.h>

#include "decoders.h"
#include "image_loader.h"
#include "platform/core/log.h"

namespace platform {
namespace {

// Compressions that are refused even where libtiff could read them: old-style JPEG and the
// legacy deflate code (32946).
constexpr std::uint16_t RefusedCompressions[] = {COMPRESSION_OJPEG, COMPRESSION_DEFLATE};

// libtiff's own buffers (strips, tiles) are never allowed to exceed what a picture may take.
constexpr tmsize_t MaxTiffAllocation = static_cast<tmsize_t>(MaxPicturePixels) * 4;

struct MemoryStream {
    std::span<const std::uint8_t> data;
    std::uint64_t position = 0;
};

tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t size) {
    auto* stream = static_cast<MemoryStream*>(handle);
    if (size <= 0 || stream->position >= stream->data.size()) return 0;
    const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size),
                                               stream->data.size() - stream->position);
    std::memcpy(buffer, stream->data.data() + stream->position, count);
    stream->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<MemoryStream*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = stream->position;
    if (whence == SEEK_END) base = stream->data.size();
    // Positions past the end are allowed (reads there give nothing), as with a file.
    stream->position = base + offset;
    return stream->position;
}

int CloseMemory(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryStream*>(handle)->data.size(); }
int NoMapping(thandle_t, void**, toff_t*) { return 0; }
void NoUnmapping(thandle_t, void*, toff_t) {}

// Pictures that cannot be read are simply refused; libtiff must not print anything. Its errors
// are kept, in order and each once in a row, for the developers' log.
int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffErrors {
    std::string all;
    std::string last;
};

int KeepError(TIFF*, void* kept, const char* module, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    auto& errors = *static_cast<TiffErrors*>(kept);
    std::string error = module && *module ? std::string(module) + ": " + text : std::string(text);
    if (error == errors.last) return 1;
    if (!errors.all.empty()) errors.all += "; ";
    errors.all += error;
    errors.last = std::move(error);
    return 1;
}

void SilenceLibraryWideHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

bool HasTiffSignature(std::span<const std::uint8_t> data) {
    if (data.size() < 8) return false;
    const bool little = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
    const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
    return little || big;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// TIFFReadRGBAImage leaves packed ABGR rows with the bottom row first and colour already
// multiplied by alpha. Turns them into top-down premultiplied ARGB in place.
void FlipToArgb(QImage& image) {
    const int height = image.height();
    const int width = image.width();
    auto convert = [](std::uint32_t abgr) {
        return qRgba(TIFFGetR(abgr), TIFFGetG(abgr), TIFFGetB(abgr), TIFFGetA(abgr));
    };
    for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
        auto* upper = reinterpret_cast<std::uint32_t*>(image.scanLine(top));
        auto* lower = reinterpret_cast<std::uint32_t*>(image.scanLine(bottom));
        // With an odd height the middle row is its own partner; it is converted once.
        for (int x = 0; x < width; ++x) {
            const std::uint32_t fromLower = convert(lower[x]);
            const std::uint32_t fromUpper = convert(upper[x]);
            upper[x] = fromLower;
            lower[x] = fromUpper;
        }
    }
}

bool IsOpaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255) return false;
    }
    return true;
}

}  // namespace

std::optional<QImage> DecodeTiff(std::span<const std::uint8_t> data) {
    if (!HasTiffSignature(data)) return std::nullopt;
    SilenceLibraryWideHandlers();

    TiffErrors errors;  // outlives the TIFF, whose closing may still report
    const auto refuse = [&errors](const char* why) {
        qCWarning(PictureLog, "TIFF refused: %s%s%s", why, errors.all.empty() ? "" : ": libtiff: ",
                  errors.all.c_str());
        return std::nullopt;
    };
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options) return refuse("no memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &KeepError, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &IgnoreMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MaxTiffAllocation);

    MemoryStream stream{data};
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(
        "picture", "rm", &stream, &ReadMemory, &RefuseWrite, &SeekMemory, &CloseMemory, &MemorySize,
        &NoMapping, &NoUnmapping, options.get()));
    if (!tiff) return refuse("not opened");

    std::uint32_t width = 0, height = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return refuse("no width or height");
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    if (std::find(std::begin(RefusedCompressions), std::end(RefusedCompressions), compression) !=
        std::end(RefusedCompressions))
        return refuse("a compression that is not read (old-style JPEG or the legacy deflate code)");
    if (width == 0 || height == 0 ||
        static_cast<std::int64_t>(width) * height > MaxPicturePixels)
        return refuse("no pixels, or more than a picture may have");

    // The raster is read straight into the image's memory: 32-bit rows have no padding.
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.bytesPerLine() != static_cast<qsizetype>(width) * 4)
        return refuse("no memory for the pixels");
    auto* raster = reinterpret_cast<std::uint32_t*>(image.bits());
    if (!TIFFReadRGBAImage(tiff.get(), width, height, raster, /*stop_on_error=*/1)) return refuse("pixels not read");
    FlipToArgb(image);
    if (IsOpaque(image)) image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

}  // namespace platform
