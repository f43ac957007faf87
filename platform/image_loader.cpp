/*
 * Turns encoded picture bytes into 32-bit QImages, paired with the name of the decoder that
 * accepted them. Memory input goes straight to the registered decoders, while a file is first
 * offered to the toolkit's BMP or ICO reader and reaches the registered ones only if that fails.
 * The registry starts empty and is filled by the three Use calls, so until one of them has run,
 * memory input yields nothing.
 */
#include "image_loader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace platform {

// Decoders of their own files; each returns nothing for data it does not accept.
std::optional<QImage> DecodeTiff(std::span<const std::uint8_t> data);
std::optional<QImage> DecodePng(std::span<const std::uint8_t> data);

namespace {

using Decoder = std::optional<QImage> (*)(std::span<const std::uint8_t>);

struct NamedDecoder {
    const char* name;
    Decoder decode;
};

// Tried front to back, so registration order decides which decoder wins when several accept the
// same data.
std::vector<NamedDecoder> g_decoders;

// Files larger than this are not read into memory to be tried as pictures.
constexpr std::uintmax_t MaxPictureFileBytes = 256ull * 1024 * 1024;

QImage Normalised(QImage image) {
    if (image.isNull()) return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// One of the toolkit's readers, for exactly one format, with the size checked before decoding.
std::optional<QImage> DecodeWithReader(std::span<const std::uint8_t> data, const char* format) {
    // The array borrows the span's memory instead of copying it, so the span must stay alive until
    // the read below is done.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    // An unknown size passes here and is left to the read. The width is widened before
    // multiplying: 65536 x 65536 is 4294967296, which would overflow a 32-bit int.
    if (size.isValid() &&
        (size.isEmpty() || static_cast<std::int64_t>(size.width()) * size.height() > MaxPicturePixels))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return Normalised(std::move(image));
}

// The system picture decoder: JPEG, GIF, BMP and ICO, nothing else.
std::optional<QImage> DecodeSystemPicture(std::span<const std::uint8_t> data) {
    // Each attempt builds its own buffer and reader, so a refused format leaves the next one
    // starting at byte 0.
    for (const char* format : {"jpeg", "gif", "bmp", "ico"})
        if (auto image = DecodeWithReader(data, format)) return image;
    return std::nullopt;
}

bool StartsWithBmpSignature(std::span<const std::uint8_t> data) {
    return data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
}

void Use(const char* name, Decoder decode) {
    // Duplicates are recognised by function, not by name; a repeated call keeps the decoder's
    // first position.
    auto known = std::find_if(g_decoders.begin(), g_decoders.end(),
                              [&](const NamedDecoder& d) { return d.decode == decode; });
    if (known == g_decoders.end()) g_decoders.push_back({name, decode});
}

std::optional<DecodedPicture> TryDecoders(std::span<const std::uint8_t> data) {
    for (const NamedDecoder& decoder : g_decoders)
        if (auto image = decoder.decode(data)) return DecodedPicture{std::move(*image), decoder.name};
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

std::optional<DecodedPicture> DecodePictureFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // A failed tellg gives -1, so this test covers it along with empty files, before the length is
    // cast to unsigned.
    if (length <= 0 || static_cast<std::uintmax_t>(length) > MaxPictureFileBytes) return std::nullopt;
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return std::nullopt;
    const std::span<const std::uint8_t> data(bytes);
    // The bitmap loader takes files with the BMP signature, the icon loader is offered the rest.
    if (StartsWithBmpSignature(data)) {
        // A failed read is not final: control drops to the registered decoders below.
        if (auto image = DecodeWithReader(data, "bmp")) return DecodedPicture{std::move(*image), "bitmap"};
    } else if (auto image = DecodeWithReader(data, "ico")) {
        return DecodedPicture{std::move(*image), "icon"};
    }
    return TryDecoders(data);
}

}  // namespace platform
