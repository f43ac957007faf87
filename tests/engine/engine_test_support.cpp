/*
 * Gives the engine tests their fixtures, their decoding call and a yardstick to judge it by.
 * Modules are written to the temporary directory; Decode plays them through the binding, while the
 * reference functions read the same files and hand them straight to libopenmpt. Tests then compare
 * the two sample by sample or by level. Decode works on the one module loaded in the binding, so a
 * test must initialise and load first; the reference functions open a module of their own on each
 * call and leave that state alone.
 */
#include "engine_test_support.h"

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "modplay/module_library.h"
#include "test_support.h"

namespace torvtest {
namespace {

// A file that cannot be opened gives an empty string, which the reference functions then report as
// unreadable by throwing.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The binding loads only a library of the user running it, and the build may belong to another user:
// the tests use private copies, as an installation makes.
std::string PrivateCopy(const std::string& library) {
    const std::string path = TemporaryDirectory() + "/" + std::filesystem::path(library).filename().string();
    // Throws if the target already exists, so each library may be copied only once per run; the
    // static variables in the callers see to that.
    std::filesystem::copy_file(library, path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

std::string BuiltEngine() {
    static const std::string copy = PrivateCopy(TORV_ENGINE_FILE);
    return copy;
}

std::string PartialEngineFixture() {
    static const std::string copy = PrivateCopy(TORV_PARTIAL_ENGINE_FILE);
    return copy;
}

std::string WriteModuleFile(const std::string& name, const std::string& bytes) {
    const std::string path = TemporaryDirectory() + "/" + name;
    WriteFile(path, bytes);
    return path;
}

// The file name depends on the format alone, so a second call for the same format overwrites the
// first file, whatever the title.
std::string WriteDemoModule(ModuleFormat format, const std::string& title) {
    return WriteModuleFile(std::string("demo.") + FormatExtension(format), WriteModule(format, DemoSong(title)));
}

// An empty result means the decode failed; the reason is then in ModuleLibrary::ErrorText.
std::vector<std::int16_t> Decode(std::uint32_t bytes) {
    std::vector<std::int16_t> samples(bytes / 2);
    if (!ModuleLibrary::MusicDecode(ModuleLibraryNumber, samples.data(), bytes)) return {};
    return samples;
}

std::vector<std::int16_t> ReferenceRendering(const std::string& path, std::size_t frames, int order, int row) {
    const std::string bytes = ReadWhole(path);
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!module) throw std::runtime_error("libopenmpt cannot read " + path);
    openmpt_module_set_position_order_row(module, order, row);
    std::vector<std::int16_t> samples(frames * 2);
    std::size_t done = 0;
    // libopenmpt may return fewer frames than asked for, so reading goes on until the count is
    // reached or 0 marks the end. The result is then cut to what was really rendered.
    while (done < frames) {
        const std::size_t got = openmpt_module_read_interleaved_stereo(module, 44100, frames - done, samples.data() + done * 2);
        if (got == 0) break;
        done += got;
    }
    openmpt_module_destroy(module);
    samples.resize(done * 2);
    return samples;
}

double ReferenceSeconds(const std::string& path) {
    const std::string bytes = ReadWhole(path);
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!module) throw std::runtime_error("libopenmpt cannot read " + path);
    const double seconds = openmpt_module_get_duration_seconds(module);
    openmpt_module_destroy(module);
    return seconds;
}

bool LibopenmptLoads(const std::string& bytes, std::string* title) {
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!module) return false;
    if (title) {
        const char* text = openmpt_module_get_metadata(module, "title");
        *title = text ? text : "";
        // The string belongs to the caller and is released only after it has been copied into
        // title.
        openmpt_free_string(text);
    }
    openmpt_module_destroy(module);
    return true;
}

double Rms(const std::vector<std::int16_t>& samples) {
    if (samples.empty()) return 0;
    // Summed as double, since the squares of just two full-scale samples already exceed a 32-bit
    // int.
    double sum = 0;
    for (std::int16_t sample : samples) sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace torvtest
