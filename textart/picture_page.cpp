#include "picture_page.h"

#include "page_geometry.h"

// The picture loader tries the bitmap and icon loaders, then the decoders made available at
// start-up, in their order.
platform::ImageHandle LoadPicturePage(const std::string& fileName) {
    return platform::LoadImageFile(PageImage, fileName);
}
