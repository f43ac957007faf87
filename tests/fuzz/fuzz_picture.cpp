// The picture loader on arbitrary bytes: from memory through the decoders in their order, from a
// file through the bitmap and icon loaders first, and each of the TIFF and PNG decoders alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <QImage>

#include "fuzz_support.h"
#include "platform/codecs/image_loader.h"
#include "platform/draw/images.h"

namespace platform {
std::optional<QImage> DecodeTiff(std::span<const std::uint8_t> data);
std::optional<QImage> DecodePng(std::span<const std::uint8_t> data);
}  // namespace platform

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    torvfuzz::InitOnce();
    static const bool ready = [] {
        platform::UseSystemPictureDecoder();
        platform::UseTiffDecoder();
        platform::UsePngDecoder();
        return true;
    }();
    (void)ready;
    const std::span<const std::uint8_t> bytes(data, size);
    platform::DecodeTiff(bytes);
    platform::DecodePng(bytes);
    platform::LoadImageMemory(0, data, size);
    platform::LoadImageFile(1, torvfuzz::InputFile(data, size, "pic"));
    platform::FreeImage(0);
    platform::FreeImage(1);
    return 0;
}
