#include "images.h"

#include <QImage>

#include "platform/codecs/image_loader.h"
#include "platform/core/object_table.h"
#include "platform/core/release_order.h"

namespace platform {
namespace {

NumberedTable<QImage> g_images;

ImageHandle Store(int n, QImage pixels) {
    if (pixels.isNull()) {
        g_images.Free(n);
        return 0;
    }
    return reinterpret_cast<ImageHandle>(&g_images.Create(n, std::make_unique<QImage>(std::move(pixels))));
}

}  // namespace

namespace {

ImageHandle MakeImage(int n, int width, int height, bool black) {
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > MaxPicturePixels) {
        g_images.Free(n);
        return 0;
    }
    // Pages are made again and again into the same number at the same size: reusing the old
    // pixels spares giving a large block back and faulting a fresh one in.
    if (QImage* old = g_images.Get(n); old && old->size() == QSize(width, height) &&
                                       old->format() == QImage::Format_RGB32 && old->isDetached()) {
        if (black) old->fill(0xff000000u);
        return reinterpret_cast<ImageHandle>(old);
    }
    QImage pixels(width, height, QImage::Format_RGB32);
    if (pixels.isNull()) return Store(n, {});
    if (black) pixels.fill(0xff000000u);
    return Store(n, std::move(pixels));
}

}  // namespace

ImageHandle CreateImage(int n, int width, int height) { return MakeImage(n, width, height, true); }

ImageHandle CreateImageToOverwrite(int n, int width, int height) { return MakeImage(n, width, height, false); }

ImageHandle LoadImageFile(int n, const std::string& path) {
    auto picture = DecodePictureFile(path);
    return Store(n, picture ? std::move(picture->pixels) : QImage());
}

ImageHandle LoadImageMemory(int n, const void* data, std::size_t size) {
    auto picture = DecodePictureMemory({static_cast<const std::uint8_t*>(data), size});
    return Store(n, picture ? std::move(picture->pixels) : QImage());
}

void FreeImage(int n) { g_images.Free(n); }
bool IsImage(int n) { return g_images.Get(n) != nullptr; }
ImageHandle ImageId(int n) { return reinterpret_cast<ImageHandle>(g_images.Get(n)); }

int ImageNumber(ImageHandle handle) {
    if (handle == 0) return -1;
    for (int n : g_images.Numbers())
        if (ImageId(n) == handle) return n;
    return -1;
}

int ImageWidth(int n) {
    auto* image = g_images.Get(n);
    return image ? image->width() : 0;
}

int ImageHeight(int n) {
    auto* image = g_images.Get(n);
    return image ? image->height() : 0;
}

QImage* ImagePixels(int n) { return g_images.Get(n); }

namespace {

void ReleaseAllImages() { g_images.FreeAll(); }

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::Images, ReleaseAllImages);

}  // namespace

}  // namespace platform
