// Calls a function the way a 32-bit Windows caller may: with the stack only
// 4-byte aligned, at any of the four offsets from a 16-byte boundary, and
// says how many bytes of arguments the function removed as it returned (0
// for cdecl; 4 per argument for stdcall). Only for 32-bit x86.
#ifndef RYX_TESTS_STACK_CALL_H
#define RYX_TESTS_STACK_CALL_H

#include <stdint.h>

#include "standin_host/messenger.h"

struct StackCall {
    uint32_t result;
    uint32_t removed;  // bytes of arguments the callee took off the stack
};

// `function` gets `count` (at most 12) 32-bit arguments, and is called with
// ESP `offset` (0, 4, 8 or 12) bytes past a 16-byte boundary.
StackCall CallWithStackOffset(const void* function, uint32_t offset, const uint32_t* arguments, uint32_t count);

// The plugin's functions by address, however the program reached them.
struct EntryPoints {
    const void* entryRoutine;  // DllEntryPoint
    uint32_t entryRemoves;     // what it takes off the stack: 12 as Windows calls it
    const void* module;        // the handle it is called with
    const void* getPluginInfo;
    const void* loadPlugin;
    const void* unloadPlugin;
};

// What the messenger may do on 32-bit Windows: call the entry points and the
// hook with the stack at any multiple of 4 bytes from a 16-byte boundary.
// Each must run (SSE2 code may not assume more than 4-byte alignment) and
// return as its convention says. `host` holds the plugin bound, with no
// settings file, and holds it so again afterwards.
void ExpectEntryPointsRunAtEveryStackOffset(Messenger& host, const EntryPoints& plugin);

#endif
