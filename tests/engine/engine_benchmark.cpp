// Decoding cost through the binding with the built engine: one minute of an eight-channel module in
// 20 ms buffers, and one 20 ms buffer on its own. The counters give the real-time factor: seconds of
// sound decoded per second of work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modplay/module_library.h"
#include "module_writer.h"

namespace {

constexpr int Lib = ModuleLibraryNumber;
constexpr std::uint32_t BufferBytes = 3528;  // 20 ms at 44,100 Hz, 16-bit stereo
constexpr double BufferSeconds = 0.020;
constexpr int BuffersPerMinute = 3000;

std::string ScratchDirectory() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvbench-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()) ? pattern : "");
    }();
    return dir;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every channel busy: the demo song's two voices copied over eight channels at other pitches.
std::string BusyModule() {
    torvtest::ModuleSong song = torvtest::DemoSong("Benchmark");
    song.channels = 8;
    for (auto& pattern : song.patterns) {
        const std::vector<torvtest::ModuleNote> voices = pattern;
        for (int copy = 1; copy < 4; ++copy)
            for (torvtest::ModuleNote note : voices) {
                note.channel += 2 * copy;
                note.pitch = note.pitch + 3 * copy > 23 ? note.pitch - 12 : note.pitch + 3 * copy;
                pattern.push_back(note);
            }
    }
    const std::string path = ScratchDirectory() + "/busy.it";
    WriteBytes(path, torvtest::WriteIt(song));
    return path;
}

// The engine as an installation leaves it: a private copy opened through the binding.
bool OpenEngine(benchmark::State& state) {
    static const std::string engine = [] {
        const std::string path = ScratchDirectory() + "/bassmod.dll";
        std::filesystem::copy_file(TORV_ENGINE_FILE, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }();
    static const std::string module = BusyModule();
    if (!ModuleLibrary::Init(Lib, engine, -3, 44100, 0x30) ||
        !ModuleLibrary::MusicLoad(Lib, 0, module.c_str(), 0, 0, 0x2004)) {
        state.SkipWithError(("cannot load: " + ModuleLibrary::ErrorText(Lib)).c_str());
        return false;
    }
    return true;
}

void DecodeOneMinute(benchmark::State& state) {
    if (!OpenEngine(state)) return;
    std::vector<char> buffer(BufferBytes);
    for (auto _ : state) {
        state.PauseTiming();
        ModuleLibrary::MusicSetPosition(Lib, 0, 0);
        state.ResumeTiming();
        for (int i = 0; i < BuffersPerMinute; ++i) {
            if (!ModuleLibrary::MusicDecode(Lib, buffer.data(), BufferBytes)) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.counters["realtime_factor"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
    ModuleLibrary::Free(Lib);
}
BENCHMARK(DecodeOneMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeOneBuffer(benchmark::State& state) {
    if (!OpenEngine(state)) return;
    std::vector<char> buffer(BufferBytes);
    for (auto _ : state) {
        if (!ModuleLibrary::MusicDecode(Lib, buffer.data(), BufferBytes)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    // The time per iteration is the cost of one buffer; its share of the buffer's 20 ms is the
    // inverse of the real-time factor.
    state.counters["realtime_factor"] = benchmark::Counter(BufferSeconds * static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
    ModuleLibrary::Free(Lib);
}
BENCHMARK(DecodeOneBuffer)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
