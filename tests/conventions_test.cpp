// The calling conventions that the messenger and Windows rely on, and the
// stack they may hand the plugin. Both only matter, and only differ, on
// 32-bit x86, so that is where this file has anything to check.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "filter/hook.h"
#include "filter/state.h"
#include "filter/variant.h"
#include "host/plugin.h"
#include "standin_host/linked_plugin.h"
#include "tests/filter_builds.h"
#include "tests/stack_call.h"

#if defined(_WIN32) && !defined(_WIN64)
// Written out here rather than through the header's macros: were the header
// to change a convention, the plugin would follow it, and only these would
// disagree.
typedef int32_t(__attribute__((cdecl)) * CdeclHook)(ProtocolEvent*, UserState*);
static_assert(std::is_same<ProtocolHookFunction, CdeclHook>::value, "the host calls hooks as cdecl");
static_assert(std::is_same<decltype(&OnProtocolEvent), CdeclHook>::value, "the hook is cdecl");
static_assert(std::is_same<CallService,
                           intptr_t(__attribute__((cdecl)) *)(PluginHandle, const char*, uintptr_t, uintptr_t)>::value,
              "the host's service call is cdecl");
static_assert(std::is_same<GetHostPaths, HostPaths*(__attribute__((cdecl)) *)(uint32_t, uint32_t)>::value,
              "GetHostPaths is cdecl");
static_assert(std::is_same<decltype(&GetPluginInfo), const PluginInfo*(__attribute__((cdecl)) *)(uint32_t)>::value,
              "GetPluginInfo is cdecl");
static_assert(std::is_same<decltype(&LoadPlugin), int32_t(__attribute__((cdecl)) *)(const PluginLink*)>::value,
              "LoadPlugin is cdecl");
static_assert(std::is_same<decltype(&UnloadPlugin), int32_t(__attribute__((cdecl)) *)()>::value,
              "UnloadPlugin is cdecl");
static_assert(
    std::is_same<decltype(&DllEntryPoint), int(__attribute__((stdcall)) *)(PluginHandle, uint32_t, void*)>::value,
    "the entry routine is stdcall, as Windows calls it");
#endif

namespace {

// On 32-bit Windows the end-to-end tests call ryx.tpl itself so, built from
// the same objects; here the plugin's code is linked in.
#if defined(__i386__) && !defined(_WIN32)

TEST(Conventions, EveryEntryPointRunsWithTheStackAtAnyOffset) {
    for (const FilterBuild& build : BuildsThatRunHere()) {
        SCOPED_TRACE(build.name);
        pluginState = PluginState{};
        filterVariant = build.filters;
        Messenger host;
        host.Attach(LinkedPlugin());
        ASSERT_EQ(host.Bind(), 0);
        const EntryPoints plugin = {reinterpret_cast<const void*>(&DllEntryPoint),
                                    0,  // cdecl outside Windows
                                    LinkedModule,
                                    reinterpret_cast<const void*>(&GetPluginInfo),
                                    reinterpret_cast<const void*>(&LoadPlugin),
                                    reinterpret_cast<const void*>(&UnloadPlugin)};
        ExpectEntryPointsRunAtEveryStackOffset(host, plugin);
        EXPECT_EQ(host.faults(), std::vector<std::string>());
    }
    pluginState = PluginState{};
    filterVariant = nullptr;
}

#endif

}  // namespace
