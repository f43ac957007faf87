// A minimal module player to measure ours against: libopenmpt decodes the module in 40 ms blocks and
// the sound server's simple API plays them on the default sink, its blocking write keeping real time.
// No window, no oscilloscope, no event loop: the floor of what playing a module costs.
//
//     reference_player <module file> <seconds>
#include <libopenmpt/libopenmpt.hpp>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <module file> <seconds>\n", argv[0]);
        return 2;
    }
    constexpr int Rate = 44100;
    constexpr std::size_t BlockFrames = 1764;  // 40 ms, as the player's buffers
    const long frames = std::atol(argv[2]) * Rate;

    try {
        std::ifstream file(argv[1], std::ios::binary);
        openmpt::module module(file);
        module.set_repeat_count(-1);

        const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 2};
        int error = 0;
        pa_simple* sink = pa_simple_new(nullptr, "torv-reference-player", PA_STREAM_PLAYBACK, nullptr, "module",
                                        &spec, nullptr, nullptr, &error);
        if (!sink) {
            std::fprintf(stderr, "reference_player: no sound server: %s\n", pa_strerror(error));
            return 1;
        }
        std::vector<std::int16_t> block(BlockFrames * 2);
        for (long played = 0; played < frames; played += BlockFrames) {
            module.read_interleaved_stereo(Rate, BlockFrames, block.data());
            if (pa_simple_write(sink, block.data(), block.size() * sizeof block[0], &error) < 0) {
                std::fprintf(stderr, "reference_player: %s\n", pa_strerror(error));
                break;
            }
        }
        pa_simple_drain(sink, &error);
        pa_simple_free(sink);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "reference_player: %s\n", failure.what());
        return 1;
    }
    return 0;
}
