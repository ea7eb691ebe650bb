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

#if defined(__i386__)

uint32_t Word(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// What the messenger may do on 32-bit Windows: call the entry points and the
// hook with the stack at any multiple of 4 bytes from a 16-byte boundary,
// with each build of the filters. Each must run (SSE2 code may not assume
// more than 4-byte alignment) and return as its convention says: the entry
// routine, called as Windows calls it, takes its 12 bytes of arguments; the
// rest take none. (ryx.tpl is linked from the same objects; check_code.sh
// reads that its entry point is this routine.)
TEST(Conventions, EveryEntryPointRunsWithTheStackAtAnyOffset) {
#ifdef _WIN32
    const uint32_t entryRemoves = 12;  // stdcall, three arguments
#else
    const uint32_t entryRemoves = 0;
#endif
    for (const FilterBuild& build : BuildsThatRunHere()) {
        pluginState = PluginState{};
        filterVariant = build.filters;
        Messenger host;
        host.Attach(LinkedPlugin());
        ASSERT_EQ(host.Bind(), 0);
        for (uint32_t offset : {0u, 4u, 8u, 12u}) {
            SCOPED_TRACE(std::string(build.name) + ", offset " + std::to_string(offset));
            const uint32_t attach[] = {Word(LinkedModule), 2, 0};  // DLL_THREAD_ATTACH
            StackCall call = CallWithStackOffset(reinterpret_cast<const void*>(&DllEntryPoint), offset, attach, 3);
            EXPECT_EQ(call.result, 1u);
            EXPECT_EQ(call.removed, entryRemoves);

            const uint32_t version[] = {messenger::Version};
            call = CallWithStackOffset(reinterpret_cast<const void*>(&GetPluginInfo), offset, version, 1);
            EXPECT_NE(call.result, 0u);
            EXPECT_EQ(call.removed, 0u);

            ASSERT_EQ(host.registrations().size(), 2u);
            const void* hook = reinterpret_cast<const void*>(host.registrations()[0].callback);
            // Long enough for every part of both filters: whole chunks,
            // counted blocks, and the ends.
            std::string typed;
            while (typed.size() < 1500) typed += "Away\\nback at 5, C:\\\\dir ";
            messenger::State own = messenger::StateRecord(&typed[0]);
            messenger::Event change = {12, Messenger::InstanceOf("GG"), messenger::UserStateChange};
            const uint32_t changeArguments[] = {Word(&change), Word(&own)};
            host.ForgetApplied();
            call = CallWithStackOffset(hook, offset, changeArguments, 2);
            EXPECT_EQ(call.result, 0xFFFFFFFFu);
            EXPECT_EQ(call.removed, 0u);
            ASSERT_EQ(host.applied().size(), 1u);
            EXPECT_EQ(host.applied()[0].description.substr(0, 20), "Away\nback at 5, C:\\d");

            std::string received;
            while (received.size() < 5000) received += "line\n";
            messenger::State contact = messenger::StateRecord(&received[0]);
            messenger::Event arrival = {12, Messenger::InstanceOf("GG"), messenger::UserStateReceived};
            const uint32_t receivedArguments[] = {Word(&arrival), Word(&contact)};
            call = CallWithStackOffset(hook, offset, receivedArguments, 2);
            EXPECT_EQ(call.result, 0u);
            EXPECT_EQ(call.removed, 0u);
            EXPECT_EQ(std::count(received.begin(), received.end(), '\n'), 998);

            call = CallWithStackOffset(reinterpret_cast<const void*>(&UnloadPlugin), offset, nullptr, 0);
            EXPECT_EQ(call.removed, 0u);
            EXPECT_TRUE(host.registrations().empty());
            EXPECT_EQ(host.strayUnhooks(), 0);
            const uint32_t link[] = {Word(host.link())};
            call = CallWithStackOffset(reinterpret_cast<const void*>(&LoadPlugin), offset, link, 1);
            EXPECT_EQ(call.result, 0u);
            EXPECT_EQ(call.removed, 0u);
        }
        EXPECT_EQ(host.faults(), std::vector<std::string>());
    }
    pluginState = PluginState{};
    filterVariant = nullptr;
}

#endif

}  // namespace
