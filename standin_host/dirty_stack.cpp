#include "standin_host/dirty_stack.h"

#include <stddef.h>

// Without AddressSanitizer's red zones, the area reaches up to the return
// address, over every byte the next callee's frame may use.
__attribute__((noinline, no_sanitize_address)) void DirtyStack() {
    volatile unsigned char area[16384];
    for (size_t i = 0; i < sizeof area; ++i) area[i] = 0xA5;
}
