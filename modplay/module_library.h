// The binding to the module engine, library object 0: it opens the library file, calls each export by
// name at the moment of the call and turns the engine's error codes into message texts. A call whose
// library is not open, or whose export the library lacks, is not made and yields 0.
#pragma once

#include <cstdint>
#include <string>

#include "modplay/engine/module_engine.h"

// The library object number of the module engine; every caller passes it.
inline constexpr int ModuleLibraryNumber = 0;

// How the player and the browser start the engine: decoding only, at the sound ring's rate. The
// flags are the engine's to interpret (ours accepts and ignores them).
inline constexpr int EngineDevice = ENGINE_DEVICE_DECODE_ONLY;
inline constexpr std::uint32_t EngineRate = 44100;
inline constexpr std::uint32_t EngineInitFlags = 0x30;

// MusicLoad flags: loop the module, so that decoding never runs dry; compute its play length.
inline constexpr std::uint32_t LoopModule = ENGINE_MUSIC_LOOP;
inline constexpr std::uint32_t ComputePlayLength = ENGINE_MUSIC_CALC_LENGTH;

namespace ModuleLibrary {

// Opens the library file at path as library object `library`, then calls BASSMOD_Init. 0 without any
// call when the file cannot be opened, or is not a regular file of this user that only this user may
// write: a library someone else planted or could change is never loaded.
int Init(int library, const std::string& path, int device, std::uint32_t rate, std::uint32_t flags);
// BASSMOD_Free, then the library file is released.
int Free(int library);

// The message for the code of the engine's last failure. When no library is open there is no one to
// ask, and the text says the file could not be opened.
std::string ErrorText(int library);
// The message for one error code.
std::string ErrorCodeText(int code);

// `file` is the module's path (mem 0) or its bytes in memory (mem nonzero, with `length`).
int MusicLoad(int library, int mem, const void* file, std::uint32_t offset, std::uint32_t length,
              std::uint32_t flags);
int MusicFree(int library);
// Bytes of decoded output of one pass (playlen nonzero), or the number of orders; -1 on failure.
std::int64_t MusicGetLength(int library, int playlen);
// A copy of the module's title; empty when there is none or the call failed.
std::string MusicGetName(int library);
int MusicPlay(int library);
int MusicPause(int library);
// Writes exactly `length` bytes of the next decoded sound into buffer; 0 on failure.
int MusicDecode(int library, void* buffer, std::uint32_t length);
// `amount` above 100 becomes 100 (and below 0 becomes 0) before the engine sees it.
int MusicSetAmplify(int library, int amount);
// The order goes into the low 16 bits of the engine's position, the row into the high 16 bits.
int MusicSetPosition(int library, int order, int moduleRow);

}  // namespace ModuleLibrary
