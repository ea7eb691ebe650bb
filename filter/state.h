// The plugin's module state: one instance, plain data, constant-initialised
// so that nothing of the plugin runs before the entry routine.
#ifndef RYX_FILTER_STATE_H
#define RYX_FILTER_STATE_H

#include "host/tlen.h"

const int32_t DefaultRecvMax = 999;

// `PluginState{}` is the state as the module starts.
struct PluginState {
    const PluginLink* link = nullptr;  // null until LoadPlugin
    PluginHandle pluginHandle = nullptr;
    HookHandle hookGG = 0;
    HookHandle hookTLEN = 0;
    int32_t recvMax = DefaultRecvMax;  // "recvmax" from ryx.config
    bool changingState = false;        // set only while the hook re-issues a state change
};

extern PluginState pluginState;

#endif
