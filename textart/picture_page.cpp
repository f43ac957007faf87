#include "picture_page.h"

// Pictures are not wired in yet: the picture loading of the viewer arrives with the image-loader
// work and replaces this body. Until then no picture gives a page.
platform::ImageHandle LoadPicturePage(const std::string&) { return 0; }
