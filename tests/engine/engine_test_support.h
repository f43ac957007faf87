// What the module-engine tests share: the built engine opened through the binding, decoding into
// sample vectors, libopenmpt's own rendering of the same file, and level measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module_writer.h"

namespace torvtest {

inline constexpr std::uint32_t LoopAndLength = 0x2004;  // the flags the browser loads with
inline constexpr std::uint32_t BrowserBuffer = 3528;    // 20 ms of 44,100 Hz 16-bit stereo
inline constexpr double BytesPerSecond = 176400;
// libopenmpt dithers its 16-bit output from a random seed, so two renderings of the same module
// differ by up to this much in each sample; anything more is a real difference.
inline constexpr int DitherSpread = 2;

std::string BuiltEngine();           // a private copy of the engine the build made
std::string PartialEngineFixture();  // a private copy of a library with only some of the exports

// Writes `bytes` to a new file of the given name in a temporary directory; returns its path.
std::string WriteModuleFile(const std::string& name, const std::string& bytes);
std::string WriteDemoModule(ModuleFormat format, const std::string& title = "Demo Tune");

// Decodes `bytes` bytes through the binding, in one call.
std::vector<std::int16_t> Decode(std::uint32_t bytes);
// libopenmpt's own rendering of the first `frames` frames of a module file, at 44,100 Hz, starting
// at an order and row.
std::vector<std::int16_t> ReferenceRendering(const std::string& path, std::size_t frames, int order = 0,
                                             int row = 0);
double ReferenceSeconds(const std::string& path);
// libopenmpt's own verdict on the bytes: whether it loads them, and the title it then gives.
bool LibopenmptLoads(const std::string& bytes, std::string* title = nullptr);

double Rms(const std::vector<std::int16_t>& samples);

}  // namespace torvtest
