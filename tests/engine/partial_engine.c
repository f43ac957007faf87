/* A library with only two of the module engine's exports, for what the binding does when a library
 * lacks an export. Its error code is one the message table has no row for. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t BASSMOD_Init(int32_t device, uint32_t rate, uint32_t flags) {
    (void)device;
    (void)rate;
    (void)flags;
    return 1;
}

__attribute__((visibility("default"))) int32_t BASSMOD_ErrorGetCode(void) { return 31; }
