// The page made from a picture file (anything that is not text art).
#pragma once

#include <string>

#include "platform/draw/images.h"

// Loads the picture into image 0 and returns its handle, or 0 when it cannot be loaded.
platform::ImageHandle LoadPicturePage(const std::string& fileName);
