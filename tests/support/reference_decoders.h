// Pictures as decoders outside the program show them: libjpeg's own djpeg and Pillow, run on a
// file the test wrote, their output read back. What a user's other viewers show is what the
// program must show too.
#pragma once

#include <string>

#include <QImage>

namespace picturetest {

struct ReferenceDecoding {
    QImage pixels;       // null when the decoder refused the file or could not be run
    std::string output;  // what it printed (its warnings)
};

// libjpeg's command-line decoder on the JPEG's bytes.
ReferenceDecoding DecodedByDjpeg(const std::string& jpeg);
// Pillow's reader on the picture's bytes, its pixels as RGB.
ReferenceDecoding DecodedByPillow(const std::string& picture);

}  // namespace picturetest
