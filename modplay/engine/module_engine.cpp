// The exports of the module engine on libopenmpt. libopenmpt's own render settings (interpolation,
// stereo separation, volume ramping, dither) stay as they are, so the sound is the one it makes; the
// engine adds looping, the amplification scale, error codes and exact-length decoding.
#include "module_engine.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "module_bytes.h"

namespace {

constexpr std::uint32_t LowestRate = 8000;
constexpr std::uint32_t HighestRate = 192000;
constexpr std::uint32_t BytesPerFrame = 4;  // two 16-bit channels
constexpr std::uint32_t LengthFailed = 0xFFFFFFFFu;

struct LoadedModule {
    openmpt_module* module = nullptr;
    std::string title;
    std::uint32_t orders = 0;
    std::uint64_t passBytes = 0;  // decoded bytes of one pass through the module
    bool paused = false;
    bool ended = false;  // a module that does not loop has been decoded to its end
    std::uint32_t amplify = ENGINE_AMPLIFY_DEFAULT;

    ~LoadedModule() {
        if (module) openmpt_module_destroy(module);
    }
};

struct EngineState {
    std::mutex lock;
    bool initialised = false;
    std::int32_t rate = 44100;
    std::int32_t lastError = EngineOk;
    std::unique_ptr<LoadedModule> music;
    std::vector<std::int16_t> scratch;  // decoded samples before they go to the caller's buffer
};

// Lives as long as the library stays loaded; unloading it frees the module.
EngineState& Engine() {
    static EngineState state;
    return state;
}

// Runs one export: one call at a time, no exception crosses the C boundary, and the outcome becomes
// the code that BASSMOD_ErrorGetCode reports. `body` returns an engine error code.
template <typename Body>
int32_t Run(Body body) {
    EngineState& engine = Engine();
    std::lock_guard guard(engine.lock);
    int code;
    try {
        code = body(engine);
    } catch (const std::bad_alloc&) {
        code = EngineErrorMemory;
    } catch (...) {
        code = EngineErrorUnknown;
    }
    engine.lastError = code;
    return code == EngineOk ? 1 : 0;
}

int Ready(const EngineState& engine) {
    if (!engine.initialised) return EngineErrorNotInitialised;
    if (!engine.music) return EngineErrorNoMusic;
    return EngineOk;
}

// Amplification 50 is libopenmpt's own loudness; the gain is linear in the amount, so 100 doubles the
// level (+6 dB) and 25 halves it. 0 is silence.
std::int32_t AmplifyMillibels(std::uint32_t amount) {
    return static_cast<std::int32_t>(std::lround(2000.0 * std::log10(amount / static_cast<double>(ENGINE_AMPLIFY_DEFAULT))));
}

std::string ModuleTitle(openmpt_module* module) {
    const char* title = openmpt_module_get_metadata(module, "title");
    std::string copy = title ? title : "";
    openmpt_free_string(title);
    return copy;
}

// libopenmpt alone judges the bytes: a module cut short or with damaged patterns plays as far as it
// goes, as it does in libopenmpt's own player, and only what libopenmpt refuses is a format error.
int LoadModule(EngineState& engine, const std::vector<std::uint8_t>& bytes, std::uint32_t flags) {
    int error = OPENMPT_ERROR_OK;
    const char* message = nullptr;
    openmpt_module* module =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_store, nullptr, &error, &message, nullptr);
    openmpt_free_string(message);
    if (!module) return error == OPENMPT_ERROR_OUT_OF_MEMORY ? EngineErrorMemory : EngineErrorFormat;

    auto music = std::make_unique<LoadedModule>();
    music->module = module;
    // libopenmpt knows the length of a module as soon as it is loaded, so the length is there whether
    // or not ENGINE_MUSIC_CALC_LENGTH asked for it.
    openmpt_module_set_repeat_count(module, (flags & ENGINE_MUSIC_LOOP) ? -1 : 0);
    music->title = ModuleTitle(module);
    music->orders = static_cast<std::uint32_t>(std::max(0, openmpt_module_get_num_orders(module)));
    const double seconds = std::max(0.0, openmpt_module_get_duration_seconds(module));
    music->passBytes = static_cast<std::uint64_t>(std::llround(seconds * engine.rate)) * BytesPerFrame;
    engine.music = std::move(music);
    return EngineOk;
}

// Fills `frames` frames of `out`, fewer only when a module that does not loop reaches its end.
std::size_t ReadFrames(EngineState& engine, std::int16_t* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t got = openmpt_module_read_interleaved_stereo(engine.music->module, engine.rate,
                                                                       frames - done, out + done * 2);
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace

extern "C" {

int32_t BASSMOD_Init(int32_t device, uint32_t rate, uint32_t /*flags*/) {
    return Run([&](EngineState& engine) -> int {
        if (engine.initialised) return EngineErrorAlreadyInitialised;
        if (device != ENGINE_DEVICE_DECODE_ONLY) return EngineErrorDevice;
        if (rate < LowestRate || rate > HighestRate) return EngineErrorParameter;
        engine.rate = static_cast<std::int32_t>(rate);
        engine.initialised = true;
        return EngineOk;
    });
}

int32_t BASSMOD_Free(void) {
    return Run([](EngineState& engine) -> int {
        if (!engine.initialised) return EngineErrorNotInitialised;
        engine.music.reset();
        engine.scratch = {};
        engine.initialised = false;
        return EngineOk;
    });
}

int32_t BASSMOD_ErrorGetCode(void) {
    EngineState& engine = Engine();
    std::lock_guard guard(engine.lock);
    return engine.lastError;
}

int32_t BASSMOD_MusicLoad(int32_t mem, const void* file, uint32_t offset, uint32_t length, uint32_t flags) {
    return Run([&](EngineState& engine) -> int {
        if (!engine.initialised) return EngineErrorNotInitialised;
        std::vector<std::uint8_t> bytes;
        if (mem) {
            if (!file || length == 0) return EngineErrorParameter;
            const auto* start = static_cast<const std::uint8_t*>(file) + offset;
            bytes.assign(start, start + length);
        } else if (const int code = engine::ReadModuleFile(static_cast<const char*>(file), offset, length, bytes);
                   code != EngineOk) {
            return code;
        }
        return LoadModule(engine, bytes, flags);
    });
}

int32_t BASSMOD_MusicFree(void) {
    return Run([](EngineState& engine) -> int {
        if (const int code = Ready(engine); code != EngineOk) return code;
        engine.music.reset();
        return EngineOk;
    });
}

uint32_t BASSMOD_MusicGetLength(int32_t playlen) {
    std::uint32_t length = LengthFailed;
    Run([&](EngineState& engine) -> int {
        if (const int code = Ready(engine); code != EngineOk) return code;
        if (!playlen) {
            length = engine.music->orders;
        } else {
            // A module longer than the 32-bit result can say (over six hours) reports the most it can.
            length = static_cast<std::uint32_t>(std::min<std::uint64_t>(engine.music->passBytes, LengthFailed - 1));
        }
        return EngineOk;
    });
    return length;
}

const char* BASSMOD_MusicGetName(void) {
    const char* name = nullptr;
    Run([&](EngineState& engine) -> int {
        if (const int code = Ready(engine); code != EngineOk) return code;
        name = engine.music->title.c_str();
        return EngineOk;
    });
    return name;
}

int32_t BASSMOD_MusicPlay(void) {
    return Run([](EngineState& engine) -> int {
        if (const int code = Ready(engine); code != EngineOk) return code;
        engine.music->paused = false;
        return EngineOk;
    });
}

int32_t BASSMOD_MusicPause(void) {
    return Run([](EngineState& engine) -> int {
        if (const int code = Ready(engine); code != EngineOk) return code;
        engine.music->paused = true;
        return EngineOk;
    });
}

int32_t BASSMOD_MusicDecode(void* buffer, uint32_t length) {
    return Run([&](EngineState& engine) -> int {
        if (const int code = Ready(engine); code != EngineOk) return code;
        if (!buffer || length == 0 || length % BytesPerFrame != 0) return EngineErrorParameter;
        LoadedModule& music = *engine.music;
        if (music.paused) {  // a paused module holds its place and sounds silent
            std::memset(buffer, 0, length);
            return EngineOk;
        }
        if (music.ended) return EngineErrorNotPlaying;

        const std::size_t frames = length / BytesPerFrame;
        engine.scratch.assign(frames * 2, 0);
        const std::size_t done = ReadFrames(engine, engine.scratch.data(), frames);
        if (done == 0) {
            music.ended = true;
            return EngineErrorNotPlaying;
        }
        if (done < frames) music.ended = true;  // the rest of this buffer stays silent
        if (music.amplify == 0) std::fill(engine.scratch.begin(), engine.scratch.end(), std::int16_t{0});
        if constexpr (std::endian::native == std::endian::big)
            for (std::int16_t& sample : engine.scratch)
                sample = static_cast<std::int16_t>(__builtin_bswap16(static_cast<std::uint16_t>(sample)));
        // The caller's buffer need not be aligned for 16-bit samples, so copy bytes.
        std::memcpy(buffer, engine.scratch.data(), length);
        return EngineOk;
    });
}

int32_t BASSMOD_MusicSetAmplify(uint32_t amount) {
    return Run([&](EngineState& engine) -> int {
        if (const int code = Ready(engine); code != EngineOk) return code;
        if (amount > ENGINE_AMPLIFY_MAX) return EngineErrorParameter;
        engine.music->amplify = amount;
        if (amount > 0)
            openmpt_module_set_render_param(engine.music->module, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL,
                                            AmplifyMillibels(amount));
        return EngineOk;
    });
}

int32_t BASSMOD_MusicSetPosition(uint32_t position) {
    return Run([&](EngineState& engine) -> int {
        if (const int code = Ready(engine); code != EngineOk) return code;
        openmpt_module* module = engine.music->module;
        const auto order = static_cast<std::int32_t>(position & 0xFFFF);
        const auto row = static_cast<std::int32_t>(position >> 16);
        if (order >= openmpt_module_get_num_orders(module)) return EngineErrorPosition;
        // An order that holds a marker rather than a pattern has no rows.
        if (row >= openmpt_module_get_pattern_num_rows(module, openmpt_module_get_order_pattern(module, order)))
            return EngineErrorPosition;
        openmpt_module_set_position_order_row(module, order, row);
        engine.music->ended = false;
        return EngineOk;
    });
}

}  // extern "C"
