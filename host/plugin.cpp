/*
 * Implements the entry points the system loader and the messenger call. DllEntryPoint must run
 * first: it stores the module handle in pluginState, and the hook record and every service call
 * later carry it. GetPluginInfo answers a static description only to a new enough host and
 * otherwise shows an error box. LoadPlugin keeps the link, reads recvmax and registers
 * OnProtocolEvent for "GG" and "TLEN". UnloadPlugin removes both hooks with the handles LoadPlugin
 * kept, then drops the link.
 */
#include "host/plugin.h"

#include <string.h>

#include "filter/hook.h"
#include "filter/state.h"
#include "host/version.h"
#include "host/windows_api.h"
#include "settings/settings.h"

namespace {

const uint32_t MessageBoxErrorOk = 0x10;  // MB_OK | MB_ICONERROR

const PluginInfo pluginInfo = {
    PluginInfoSize,
    "ryx",
    RYX_VERSION_WORD,
    PluginInfoVersion2,
    "\\n",  // a backslash and an n: the escape the plugin is about
    "Copyright (c) 2026 the ryx developers",
    "The ryx developers",
    RYX_CONTACT_EMAIL,
    RYX_HOME_PAGE,
    {0, 0, 0, 0},
};

// Only the protocol field changes between calls, so LoadPlugin can register one record for both
// protocols; the answer is the handle Unhook must later pass back.
HookHandle Hook(const char* protocol, ProtocolHook* hook) {
    hook->protocol = protocol;
    return static_cast<HookHandle>(pluginState.link->callService(pluginState.pluginHandle, TLEN_PROTOCOL_HOOK_EVENT,
                                                                 reinterpret_cast<uintptr_t>(hook), 0));
}

void Unhook(const char* protocol, HookHandle handle) {
    pluginState.link->callService(pluginState.pluginHandle, TLEN_PROTOCOL_UNHOOK_EVENT,
                                  reinterpret_cast<uintptr_t>(protocol), handle);
}

}  // namespace

extern "C" int RYX_STDCALL DllEntryPoint(PluginHandle instance, uint32_t, void*) {
    pluginState.pluginHandle = instance;
    return 1;
}

extern "C" const PluginInfo* TLEN_CDECL GetPluginInfo(uint32_t hostVersion) {
    if (hostVersion >= MinHostVersion) return &pluginInfo;
    MessageBoxA(nullptr, RYX_OLD_HOST_TEXT, RYX_OLD_HOST_CAPTION, MessageBoxErrorOk);
    return nullptr;
}

extern "C" int32_t TLEN_CDECL LoadPlugin(const PluginLink* link) {
    pluginState.link = link;
    // The link is stored before the check, so a null link leaves pluginState.link null and
    // UnloadPlugin then returns at once.
    if (link == nullptr || link->callService == nullptr) return 0;
    // The current value is the default, so a missing file, section or key keeps it.
    pluginState.recvMax = LoadSettings(link, pluginState.pluginHandle, pluginState.recvMax);

    ProtocolHook hook;
    // Zero-filled first so the reserved field and any padding reach the host as zeros.
    memset(&hook, 0, sizeof hook);
    hook.size = ProtocolHookSize;
    hook.callback = OnProtocolEvent;
    hook.plugin = pluginState.pluginHandle;
    pluginState.hookGG = Hook(TLEN_PROTOCOL_GG, &hook);
    pluginState.hookTLEN = Hook(TLEN_PROTOCOL_TLEN, &hook);
    return 0;
}

extern "C" int32_t TLEN_CDECL UnloadPlugin(void) {
    // With no link, LoadPlugin registered nothing, so there is nothing to unhook.
    if (pluginState.link == nullptr || pluginState.link->callService == nullptr) return 0;
    // Separate copies of the identifiers: the host matches them by content.
    static const char gg[] = TLEN_PROTOCOL_GG;
    static const char tlen[] = TLEN_PROTOCOL_TLEN;
    Unhook(gg, pluginState.hookGG);
    Unhook(tlen, pluginState.hookTLEN);
    // The link is the host's only until now; a late event must not use it.
    pluginState.link = nullptr;
    return 0;
}
