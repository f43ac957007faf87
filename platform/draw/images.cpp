#include "images.h"

#include <sys/mman.h>

#include <cstdlib>
#include <set>
#include <utility>

#include <QImage>

#include "platform/codecs/image_loader.h"
#include "platform/core/object_table.h"
#include "platform/core/release_order.h"

namespace platform {
namespace {

NumberedTable<QImage> g_images;
// Pixels for the next image of their size: made ready by PrepareImageMemory, or left by a freed
// large image. One block at most: the program makes one large image at a time (the canvas of a
// page), so a second block kept would only hold tens of megabytes that nothing takes.
QImage g_prepared;
// The images made here rather than decoded: their pixels carry nothing from a file (resolution,
// colour space, texts), so only they may pass to a new image.
std::set<int> g_made;

ImageHandle Store(int n, QImage pixels, bool made) {
    g_made.erase(n);
    if (pixels.isNull()) {
        g_images.Free(n);
        return 0;
    }
    auto& image = g_images.Create(n, std::make_unique<QImage>(std::move(pixels)));
    if (made) g_made.insert(n);
    return reinterpret_cast<ImageHandle>(&image);
}

}  // namespace

namespace {

constexpr std::size_t HugePage = 2u << 20;
// From this size on pixels are allocated in huge pages and a freed image's pixels are kept.
constexpr std::size_t LargeImageBytes = 4 * HugePage;

std::size_t PixelBytes(int width, int height) {
    return static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
}

void FreePixels(void* pixels) { std::free(pixels); }

// A canvas of a page is tens of megabytes, and its first drawing touches every byte: in pages of
// 4 KB that is thousands of faults, most of a page's first rendering at start-up. In huge pages,
// where the system grants them on request, it is a few. Small images are left to the toolkit.
QImage MakePixels(int width, int height) {
    if (!g_prepared.isNull() && g_prepared.size() == QSize(width, height)) return std::exchange(g_prepared, QImage());
    const auto bytesPerLine = static_cast<qsizetype>(width) * 4;
    const std::size_t size = PixelBytes(width, height);
    if (size < LargeImageBytes) return QImage(width, height, QImage::Format_RGB32);
    const std::size_t rounded = (size + HugePage - 1) / HugePage * HugePage;
    void* pixels = std::aligned_alloc(HugePage, rounded);
    if (!pixels) return {};
    madvise(pixels, rounded, MADV_HUGEPAGE);  // a hint: without huge pages the pixels work as well
    return QImage(static_cast<uchar*>(pixels), width, height, bytesPerLine, QImage::Format_RGB32, FreePixels, pixels);
}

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
    QImage pixels = MakePixels(width, height);
    if (pixels.isNull()) return Store(n, {}, true);
    if (black) pixels.fill(0xff000000u);
    return Store(n, std::move(pixels), true);
}

}  // namespace

void PrepareImageMemory(int width, int height) {
    g_prepared = QImage();
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > MaxPicturePixels) return;
    QImage pixels = MakePixels(width, height);
    // Every page of it written once: the system has handed all of it over.
    if (!pixels.isNull()) pixels.fill(0xff000000u);
    g_prepared = std::move(pixels);
}

ImageHandle CreateImage(int n, int width, int height) { return MakeImage(n, width, height, true); }

ImageHandle CreateImageToOverwrite(int n, int width, int height) { return MakeImage(n, width, height, false); }

ImageHandle LoadImageFile(int n, const std::string& path) {
    auto picture = DecodePictureFile(path);
    return Store(n, picture ? std::move(picture->pixels) : QImage(), false);
}

ImageHandle LoadImageMemory(int n, const void* data, std::size_t size) {
    auto picture = DecodePictureMemory({static_cast<const std::uint8_t*>(data), size});
    return Store(n, picture ? std::move(picture->pixels) : QImage(), false);
}

void FreeImage(int n) {
    // The browser frees the page before it makes the next one: the pixels go to that next canvas
    // rather than back to the system, which would clear fresh memory for it (tens of ms a page).
    // A copy still shared elsewhere would have to be copied before the next image could write.
    if (QImage* image = g_images.Get(n); image && g_made.contains(n) && image->isDetached() &&
                                          PixelBytes(image->width(), image->height()) >= LargeImageBytes)
        std::swap(g_prepared, *image);  // the block kept before goes with the freed image
    g_made.erase(n);
    g_images.Free(n);
}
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

void ReleaseAllImages() {
    g_images.FreeAll();
    g_made.clear();
    g_prepared = QImage();
}

// Signed up as the program starts: only a program that links this file can hold what it frees.
[[maybe_unused]] const bool g_releaseSignedUp = ReleaseWith(ReleaseStep::Images, ReleaseAllImages);

}  // namespace

}  // namespace platform
