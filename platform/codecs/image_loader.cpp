#include "image_loader.h"
#include "image_loader_testing.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QLoggingCategory>

#include "bitmap_core_header.h"
#include "decoders.h"
#include "picture_structure.h"
#include "platform/sys/sources.h"

namespace platform {

namespace {

using Decoder = std::optional<QImage> (*)(std::span<const std::uint8_t>);

struct NamedDecoder {
    const char* name;
    Decoder decode;
};

std::vector<NamedDecoder> g_decoders;

// Files larger than this are not read into memory to be tried as pictures.
constexpr std::uintmax_t MaxPictureFileBytes = 256ull * 1024 * 1024;

QImage Normalised(QImage image) {
    if (image.isNull()) return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// A picture that cannot be read is refused without a word; the toolkit's picture readers would
// otherwise print the details of every damaged file.
QLoggingCategory::CategoryFilter g_earlierLogFilter = nullptr;

void QuietPictureReaders(QLoggingCategory* category) {
    if (g_earlierLogFilter) g_earlierLogFilter(category);
    if (std::strncmp(category->categoryName(), "qt.gui.imageio", 14) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
    }
}

// The toolkit's own ceiling on pixel memory matches the loader's limit (in megabytes).
void PrepareToolkitReaders() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        QImageReader::setAllocationLimit(static_cast<int>(MaxPicturePixels * 4 / (1024 * 1024)));
        g_earlierLogFilter = QLoggingCategory::installFilter(&QuietPictureReaders);
    });
}

// A file cut short must be refused, not shown with a filled-in remainder; the toolkit's readers
// accept some cut-off JPEG, BMP and GIF files and complain about cut-off ICO files, so each
// format is checked first.
struct ReaderFormat {
    const char* name;
    bool (*reachesEnd)(std::span<const std::uint8_t>);
};
constexpr ReaderFormat JpegFormat{"jpeg", &JpegReachesEnd};
constexpr ReaderFormat GifFormat{"gif", &GifReachesEnd};
constexpr ReaderFormat BmpFormat{"bmp", &BmpReachesEnd};
constexpr ReaderFormat IcoFormat{"ico", &IcoReachesEnd};

// One of the toolkit's readers, for exactly one format: no guessing from the content, so that a
// PNG or TIFF never reaches the toolkit. The size is checked before anything is decoded.
std::optional<QImage> DecodeWithReader(std::span<const std::uint8_t> data, const ReaderFormat& format) {
    PrepareToolkitReaders();
    // An OS/2 1.x bitmap goes to the reader with the later header, which it reads right.
    const std::optional<std::vector<std::uint8_t>> rewritten =
        &format == &BmpFormat ? CoreBitmapWithInfoHeader(data) : std::nullopt;
    if (rewritten) data = *rewritten;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format.name);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    if (!reader.canRead() || reader.format() != format.name) return std::nullopt;
    const QSize size = reader.size();
    if (size.isValid() &&
        (size.isEmpty() || static_cast<std::int64_t>(size.width()) * size.height() > MaxPicturePixels))
        return std::nullopt;
    if (!format.reachesEnd(data)) return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return Normalised(std::move(image));
}

// The system picture decoder: JPEG, GIF, BMP and ICO, nothing else.
std::optional<QImage> DecodeSystemPicture(std::span<const std::uint8_t> data) {
    for (const ReaderFormat* format : {&JpegFormat, &GifFormat, &BmpFormat, &IcoFormat})
        if (auto image = DecodeWithReader(data, *format)) return image;
    return std::nullopt;
}

bool StartsWithBmpSignature(std::span<const std::uint8_t> data) {
    return data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
}

void Use(const char* name, Decoder decode) {
    auto known = std::find_if(g_decoders.begin(), g_decoders.end(),
                              [&](const NamedDecoder& d) { return d.decode == decode; });
    if (known == g_decoders.end()) g_decoders.push_back({name, decode});
}

std::optional<DecodedPicture> TryDecoders(std::span<const std::uint8_t> data) {
    for (const NamedDecoder& decoder : g_decoders)
        if (auto image = decoder.decode(data)) return DecodedPicture{Normalised(std::move(*image)), decoder.name};
    return std::nullopt;
}

}  // namespace

void UseSystemPictureDecoder() { Use("system", &DecodeSystemPicture); }
void UseTiffDecoder() { Use("tiff", &DecodeTiff); }
void UsePngDecoder() { Use("png", &DecodePng); }

std::vector<std::string> AvailableDecoders() {
    std::vector<std::string> names;
    for (const NamedDecoder& decoder : g_decoders) names.emplace_back(decoder.name);
    return names;
}

std::optional<DecodedPicture> DecodePictureMemory(std::span<const std::uint8_t> data) {
    if (data.empty()) return std::nullopt;
    return TryDecoders(data);
}

namespace {

// The file's bytes, or an entry's when the path goes into a pack.
std::optional<std::vector<std::uint8_t>> PictureFileBytes(const std::string& path) {
    Source source = OpenSource(path);
    if (!source || source.size <= 0 || static_cast<std::uintmax_t>(source.size) > MaxPictureFileBytes ||
        !ReadWholeSource(source))
        return std::nullopt;
    return std::move(source.bytes);
}

}  // namespace

std::optional<DecodedPicture> DecodePictureFile(const std::string& path) {
    const std::optional<std::vector<std::uint8_t>> bytes = PictureFileBytes(path);
    if (!bytes || bytes->empty() || bytes->size() > MaxPictureFileBytes) return std::nullopt;
    const std::span<const std::uint8_t> data(*bytes);
    // The bitmap loader takes files with the BMP signature, the icon loader is offered the rest.
    if (StartsWithBmpSignature(data)) {
        if (auto image = DecodeWithReader(data, BmpFormat)) return DecodedPicture{std::move(*image), "bitmap"};
    } else if (auto image = DecodeWithReader(data, IcoFormat)) {
        return DecodedPicture{std::move(*image), "icon"};
    }
    return TryDecoders(data);
}

}  // namespace platform
