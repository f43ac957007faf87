// Small tracker modules written by the tests themselves: MOD, S3M, XM and IT files built from one
// description of a song with synthesised 8-bit samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvtest {

struct ModuleSample {
    std::string name;
    std::vector<std::int8_t> data;  // signed 8-bit PCM at 8,363 Hz for the middle C
    bool looped = true;              // the whole sample loops
    int volume = 48;                 // 0 to 64
};

// One note: `pitch` counts semitones from middle C (-12 to 23), `sample` counts from 1.
struct ModuleNote {
    int row = 0;
    int channel = 0;
    int pitch = 0;
    int sample = 1;
};

// Every pattern has 64 rows; the song plays at speed 6 and tempo 125, so one pattern lasts 7.68 s.
struct ModuleSong {
    std::string title;
    int channels = 4;
    std::vector<ModuleSample> samples;
    std::vector<std::vector<ModuleNote>> patterns;
    std::vector<int> orders;
};

inline constexpr double SecondsPerPattern = 64 * 6 * 2.5 / 125;

// A two-channel song of two patterns (orders 0, 1, 0) on a sine and a square sample.
ModuleSong DemoSong(const std::string& title);

std::string WriteMod(const ModuleSong& song);
std::string WriteS3m(const ModuleSong& song);
std::string WriteXm(const ModuleSong& song);
std::string WriteIt(const ModuleSong& song);

enum class ModuleFormat { Mod, S3m, Xm, It };
std::string WriteModule(ModuleFormat format, const ModuleSong& song);
const char* FormatExtension(ModuleFormat format);
inline constexpr ModuleFormat AllModuleFormats[] = {ModuleFormat::Mod, ModuleFormat::S3m,
                                                    ModuleFormat::Xm, ModuleFormat::It};

}  // namespace torvtest
