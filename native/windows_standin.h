// The native build's stand-ins for the two Windows functions the plugin
// calls, with the same names, so that the plugin's code is the same in both
// builds. Each answers what the native tests set up and no more: Windows
// itself is tried under Wine, in the win32 build.
#ifndef RYX_NATIVE_WINDOWS_STANDIN_H
#define RYX_NATIVE_WINDOWS_STANDIN_H

#include <stdint.h>

// `key` in `section` of the file `fileName` (backslashes separate folders),
// for a file of "[section]" and "key=number" lines written exactly so;
// `defaultValue` when there is no such file, section or key.
uint32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue, const char* fileName);

// Hands the box to `messageBoxHandler` and returns what it answers.
int MessageBoxA(void* owner, const char* text, const char* caption, uint32_t style);

// Where boxes go; by default a line on standard error, answered with IDOK (1).
extern int (*messageBoxHandler)(void* owner, const char* text, const char* caption, uint32_t style);

#endif
