#include "reference_decoders.h"

#include "test_support.h"

namespace picturetest {
namespace {

// Runs the decoder, which writes folder/decoded.ppm; that is read back as the decoded picture.
// `warnedCode` is the exit code with which it says it warned and decoded all the same.
ReferenceDecoding Decoded(const std::vector<std::string>& command, const std::string& folder, int warnedCode = 0) {
    ReferenceDecoding decoding;
    const torvtest::ProcessResult run = torvtest::RunProgram(command, {}, 60);
    decoding.output = run.output;
    if (run.exitCode != 0 && run.exitCode != warnedCode) return decoding;
    decoding.pixels = QImage(QString::fromStdString(folder + "/decoded.ppm")).convertToFormat(QImage::Format_RGB32);
    return decoding;
}

}  // namespace

ReferenceDecoding DecodedByDjpeg(const std::string& jpeg) {
    const std::string folder = torvtest::TemporaryDirectory();
    torvtest::WriteFile(folder + "/picture.jpg", jpeg);
    return Decoded({"/usr/bin/djpeg", "-ppm", "-outfile", folder + "/decoded.ppm", folder + "/picture.jpg"},
                   folder, 2);
}

ReferenceDecoding DecodedByPillow(const std::string& picture) {
    const std::string folder = torvtest::TemporaryDirectory();
    torvtest::WriteFile(folder + "/picture", picture);
    // Debian's interpreter, which python3-pil extends (the one on PATH may be another).
    return Decoded({"/usr/bin/python3", "-c",
                    "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])",
                    folder + "/picture", folder + "/decoded.ppm"},
                   folder);
}

}  // namespace picturetest
