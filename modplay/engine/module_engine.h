/* The module engine: a shared library that decodes tracker modules (MOD, S3M, XM, IT and the other
 * formats libopenmpt reads) into 16-bit little-endian stereo PCM on request. It holds at most one
 * module and never plays sound itself. The program opens it at run time and looks every export up by
 * name, so these names and signatures are its whole interface. */
#ifndef TORV_MODULE_ENGINE_H
#define TORV_MODULE_ENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TORV_MODULE_ENGINE_BUILD)
#define TORV_ENGINE_EXPORT __attribute__((visibility("default")))
#else
#define TORV_ENGINE_EXPORT
#endif

/* Codes that BASSMOD_ErrorGetCode returns: the outcome of the most recent call, 0 when it succeeded. */
enum {
    EngineOk = 0,
    EngineErrorMemory = 1,
    EngineErrorFileOpen = 2,
    EngineErrorFormat = 6,
    EngineErrorPosition = 7,
    EngineErrorNotInitialised = 8,
    EngineErrorAlreadyInitialised = 14,
    EngineErrorParameter = 20,
    EngineErrorDevice = 23,
    EngineErrorNotPlaying = 24,
    EngineErrorNoMusic = 28,
    EngineErrorUnknown = -1
};

/* The only device: decoding on request, with no sound output of its own. */
#define ENGINE_DEVICE_DECODE_ONLY (-3)

/* Flags of BASSMOD_MusicLoad. */
#define ENGINE_MUSIC_LOOP 0x4u        /* start again at the beginning when the module ends */
#define ENGINE_MUSIC_CALC_LENGTH 0x2000u /* compute the play length while loading */

/* Amplification: 0 (silent) to 100; 50, the start value of each module, is libopenmpt's own loudness. */
#define ENGINE_AMPLIFY_DEFAULT 50u
#define ENGINE_AMPLIFY_MAX 100u

/* Gets the engine ready to decode at `rate` frames per second (8,000 to 192,000). `flags` are accepted
 * and have no effect: the output is always 16-bit stereo. Nonzero on success. */
TORV_ENGINE_EXPORT int32_t BASSMOD_Init(int32_t device, uint32_t rate, uint32_t flags);
/* Frees the module and leaves the engine uninitialised. */
TORV_ENGINE_EXPORT int32_t BASSMOD_Free(void);
TORV_ENGINE_EXPORT int32_t BASSMOD_ErrorGetCode(void);

/* Loads a module, replacing the one loaded before when it succeeds. With `mem` 0, `file` is a
 * zero-terminated path and `length` 0 means "to the end of the file"; otherwise `file` points at
 * `length` bytes in memory. The bytes start `offset` bytes in. The module is positioned at its start. */
TORV_ENGINE_EXPORT int32_t BASSMOD_MusicLoad(int32_t mem, const void* file, uint32_t offset, uint32_t length,
                                             uint32_t flags);
TORV_ENGINE_EXPORT int32_t BASSMOD_MusicFree(void);
/* With `playlen` nonzero: the bytes of decoded output one pass through the module gives; otherwise the
 * number of orders. 0xFFFFFFFF on failure. */
TORV_ENGINE_EXPORT uint32_t BASSMOD_MusicGetLength(int32_t playlen);
/* The module's title (UTF-8, possibly empty), valid until the module is freed; null without a module. */
TORV_ENGINE_EXPORT const char* BASSMOD_MusicGetName(void);
TORV_ENGINE_EXPORT int32_t BASSMOD_MusicPlay(void);
TORV_ENGINE_EXPORT int32_t BASSMOD_MusicPause(void);
/* Writes exactly `length` bytes (whole frames) of the next decoded sound and advances by as much. */
TORV_ENGINE_EXPORT int32_t BASSMOD_MusicDecode(void* buffer, uint32_t length);
TORV_ENGINE_EXPORT int32_t BASSMOD_MusicSetAmplify(uint32_t amount);
/* The order in the low 16 bits, the row in the high 16 bits. */
TORV_ENGINE_EXPORT int32_t BASSMOD_MusicSetPosition(uint32_t position);

#ifdef __cplusplus
}
#endif

#endif
