// What the player's tests share: the built module engine installed where the program looks for it,
// modules written by the tests, and the engine's own decoding of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvtest {

// A private copy of the built engine as "bassmod.dll" in a directory of its own, which becomes
// LibraryDir. Returns the directory.
std::string InstallBuiltEngine();

// A one-channel module that sounds without a pause: a new pitch on every row of its one pattern, so
// that any stretch of its sound lies at one place only. It loops after 7.68 s.
std::string WriteMelodyModule(const std::string& fileName, const std::string& title);

// Opens the engine (freeing an earlier one) and loads the module, looping, as the player does.
// False when either step fails.
bool StartEngine(const std::string& modulePath);

// The engine's next `frames` frames of sound, interleaved left/right; empty when decoding fails.
std::vector<std::int16_t> EngineDecode(std::size_t frames);

// The engine dithers its 16-bit output from a random seed: two decodings of the same module may
// differ by this much in any sample.
inline constexpr int DitherSpread = 2;

}  // namespace torvtest
