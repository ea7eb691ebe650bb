// The plugin's one setting, "recvmax" in section "general" of ryx.config,
// in the settings directory the host names.
#ifndef RYX_SETTINGS_SETTINGS_H
#define RYX_SETTINGS_SETTINGS_H

#include "host/tlen.h"

// Returns "recvmax" as Windows' INI reader gives it, with `current` as the
// default: `current` when the file, its section or the key is missing, and
// when the host offers no GetHostPaths, no paths record or no directory.
int32_t LoadSettings(const PluginLink* link, PluginHandle plugin, int32_t current);

#endif
