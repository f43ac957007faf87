// What the tests ask of the picture loader beyond what the program does (image_loader.h).
#pragma once

#include <string>
#include <vector>

namespace platform {

// Names of the decoders in their order of trial.
std::vector<std::string> AvailableDecoders();

}  // namespace platform
