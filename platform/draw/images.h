// Numbered images (bitmaps of the display's depth) and the picture loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class QImage;

namespace platform {

using ImageHandle = std::uintptr_t;

// Creates image n, width x height, all black; an image already under n is freed first.
// Returns its handle, or 0 when the size is not possible.
ImageHandle CreateImage(int n, int width, int height);
// The same without the black: the pixels hold anything until the caller has written every one.
ImageHandle CreateImageToOverwrite(int n, int width, int height);
// Makes ready ahead, in memory, the pixels of the next CreateImage or CreateImageToOverwrite of
// width x height, so that its first drawing does not wait for the system to hand the memory over
// (for a canvas of a page, most of its first rendering). Later calls replace the block made ready.
void PrepareImageMemory(int width, int height);
// Decodes a picture file / a block of memory into image n. Returns the handle, or 0 when no
// decoder accepts it (image n is then freed).
ImageHandle LoadImageFile(int n, const std::string& path);
ImageHandle LoadImageMemory(int n, const void* data, std::size_t size);
void FreeImage(int n);
bool IsImage(int n);
ImageHandle ImageId(int n);
// The number of the image behind a handle; -1 when no image has it.
int ImageNumber(ImageHandle handle);
int ImageWidth(int n);
int ImageHeight(int n);

// For the platform itself and for tests: the pixels of image n (null when there is none).
QImage* ImagePixels(int n);

}  // namespace platform
