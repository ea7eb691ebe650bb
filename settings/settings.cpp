#include "settings/settings.h"

#include <stdlib.h>
#include <string.h>

#include "host/windows_api.h"

namespace {

const char SettingsFileName[] = "ryx.config";

}  // namespace

int32_t LoadSettings(const PluginLink* link, PluginHandle plugin, int32_t current) {
    if (link == nullptr || link->callService == nullptr) return current;
    const intptr_t proc = link->callService(plugin, TLEN_GET_PROC_ADDRESS, GetHostPathsProcId, 0);
    if (proc == 0) return current;
    const HostPaths* paths = reinterpret_cast<GetHostPaths>(proc)(0, 0);
    // An empty directory has no last character to look at, and the file
    // name made from it would be the root of the current drive.
    if (paths == nullptr || paths->directory == nullptr || paths->directory[0] == '\0') return current;

    // The host's directory normally ends in a separator; add one if not.
    const size_t directoryLength = strlen(paths->directory);
    const char last = paths->directory[directoryLength - 1];
    const bool separated = last == '\\' || last == '/';
    const size_t size = directoryLength + (separated ? 0 : 1) + sizeof SettingsFileName;
    if (size < directoryLength) return current;
    char* fileName = static_cast<char*>(malloc(size));
    if (fileName == nullptr) return current;
    memcpy(fileName, paths->directory, directoryLength);
    size_t length = directoryLength;
    if (!separated) fileName[length++] = '\\';
    memcpy(fileName + length, SettingsFileName, sizeof SettingsFileName);

    const int32_t value = static_cast<int32_t>(GetPrivateProfileIntA("general", "recvmax", current, fileName));
    free(fileName);
    return value;
}
