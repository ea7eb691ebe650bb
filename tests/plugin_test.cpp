/*
 * Covers the plugin's module entry points through the linked messenger: the entry routine, the
 * version gate and self-description, loading, and unloading. Loading reads recvmax from ryx.config
 * in the messenger's settings directory, then hooks "GG" and then "TLEN", keeping one handle per
 * protocol. Unloading hands those handles back in the same order. The hook must leave events alone
 * before a load and after an unload.
 */
#include "host/plugin.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "filter/hook.h"
#include "filter/state.h"
#include "host/version.h"
#include "tests/linked_messenger.h"
#include "tests/temp_dir.h"

namespace {

class PluginTest : public LinkedMessenger {};

TEST_F(PluginTest, EntryRoutineRecordsTheModuleForEveryReason) {
    for (uint32_t reason : {0u, 1u, 2u, 3u}) {
        // Each reason gets a distinct handle, so that a handle kept from an earlier reason would
        // show.
        PluginHandle handle = reinterpret_cast<PluginHandle>(0x1000u * (reason + 1));
        EXPECT_EQ(DllEntryPoint(handle, reason, reinterpret_cast<void*>(1)), 1);
        EXPECT_EQ(pluginState.pluginHandle, handle);
    }
}

// 0x045A0102 and below are refused and 0x045A0103 and above accepted. A refusal returns null and
// shows exactly one box. An accepted call shows no box and returns the same record on a repeat
// call.
TEST_F(PluginTest, VersionGate) {
    const struct {
        uint32_t hostVersion;
        bool accepted;
    } cases[] = {
        {0x045A0102, false}, {0x00000000, false}, {0x045A0000, false},
        {0x045A0103, true},  {0x045A0104, true},  {0xFFFFFFFF, true},
    };
    for (const auto& c : cases) {
        const size_t boxes = host.boxes().size();
        const messenger::Info* info = host.Describe(c.hostVersion);
        if (c.accepted) {
            EXPECT_NE(info, nullptr) << std::hex << c.hostVersion;
            EXPECT_EQ(host.boxes().size(), boxes) << std::hex << c.hostVersion;
            EXPECT_EQ(host.Describe(c.hostVersion), info);
            continue;
        }
        EXPECT_EQ(info, nullptr) << std::hex << c.hostVersion;
        ASSERT_EQ(host.boxes().size(), boxes + 1) << std::hex << c.hostVersion;
        const Messenger::Box& box = host.boxes().back();
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.text, "Plugin wymaga komunikatora Tlen.pl w wersji co najmniej 4.90.1.3!");
        EXPECT_EQ(box.caption, std::string("\x42\xB3\xB9\x64"));
        EXPECT_EQ(box.style, 0x10u);
    }
}

TEST_F(PluginTest, DescribesItself) {
    const messenger::Info* info = host.Describe(0x045A0103);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, 52u);
    EXPECT_STREQ(info->name, "ryx");
    // The release's version, "A.B.C.D", packed a component per byte.
    unsigned a, b, c, d;
    ASSERT_EQ(sscanf(RYX_VERSION_TEXT, "%u.%u.%u.%u", &a, &b, &c, &d), 4);
    EXPECT_EQ(info->version, (a << 24) | (b << 16) | (c << 8) | d);
    EXPECT_EQ(info->version2, 0x00010004u);
    EXPECT_STREQ(info->description, "\\n");
    for (const char* text : {info->copyright, info->author}) {
        ASSERT_NE(text, nullptr);
        EXPECT_GT(strlen(text), 0u);
    }
    // Texts, if empty ones: the messenger shows them.
    EXPECT_NE(info->email, nullptr);
    EXPECT_NE(info->homePage, nullptr);
    for (uint32_t unused : info->unused36) EXPECT_EQ(unused, 0u);
}

TEST_F(PluginTest, LoadReadsTheSettingThenHooksGGThenTLEN) {
    TempDir dir;
    dir.Write("ryx.config", "[general]\nrecvmax=4\n");
    host.settings.directory = true;
    // The settings path is the directory with a trailing backslash; recvMax 4 shows ryx.config was
    // found there.
    host.settings.path = dir.Path() + "\\";
    EXPECT_EQ(host.Bind(), 0);
    EXPECT_EQ(pluginState.link, Link());
    EXPECT_EQ(pluginState.recvMax, 4);

    // One lookup call precedes the two hook registrations, and "GG" is hooked before "TLEN".
    ASSERT_EQ(host.calls().size(), 3u);
    EXPECT_EQ(host.calls()[0].service, "Tlen/GetProcAddress");
    const char* protocols[] = {"GG", "TLEN"};
    for (int i = 0; i < 2; ++i) {
        const Messenger::ServiceCall& call = host.calls()[1 + i];
        EXPECT_EQ(call.plugin, LinkedModule);
        EXPECT_EQ(call.service, "Tlen/ProtocolHookEvent");
        EXPECT_EQ(call.lParam, 0u);
        EXPECT_EQ(call.protocol, protocols[i]);
        EXPECT_EQ(call.hook.size, 20u);
        EXPECT_EQ(reinterpret_cast<void*>(call.hook.callback), reinterpret_cast<void*>(&OnProtocolEvent));
        EXPECT_EQ(call.hook.unused12, 0u);
        EXPECT_EQ(call.hook.plugin, LinkedModule);
    }
    ASSERT_EQ(host.registrations().size(), 2u);
    EXPECT_EQ(pluginState.hookGG, host.registrations()[0].handle);
    // Each handle is stored against the protocol it was registered for, so unloading can give back
    // the right one.
    EXPECT_EQ(pluginState.hookTLEN, host.registrations()[1].handle);
    EXPECT_NE(pluginState.hookGG, pluginState.hookTLEN);
}

TEST_F(PluginTest, UnloadGivesBackEachHandleGGFirst) {
    ASSERT_EQ(host.Bind(), 0);
    ASSERT_EQ(host.registrations().size(), 2u);
    const Messenger::Registration registered[] = {host.registrations()[0], host.registrations()[1]};
    host.ForgetCalls();
    EXPECT_EQ(host.Unbind(), 0);
    ASSERT_EQ(host.calls().size(), 2u);
    const char* protocols[] = {"GG", "TLEN"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(host.calls()[i].plugin, LinkedModule);
        EXPECT_EQ(host.calls()[i].service, "Tlen/ProtocolUnhookEvent");
        EXPECT_EQ(host.calls()[i].protocol, protocols[i]);
        EXPECT_EQ(registered[i].protocol, protocols[i]);
        // Each unhook passes the handle its own registration returned, in registration order, and
        // no unknown handle is given back.
        EXPECT_EQ(host.calls()[i].lParam, registered[i].handle);
    }
    EXPECT_TRUE(host.registrations().empty());
    EXPECT_EQ(host.strayUnhooks(), 0);
}

// Before any load, unloading makes no call, and an arrival that a cap of 1 would shorten is left
// whole.
TEST_F(PluginTest, NothingHappensBeforeLoad) {
    EXPECT_EQ(UnloadPlugin(), 0);
    std::string text = "a\nb\nc";
    ProtocolEvent event = {0, 1, messenger::UserStateReceived};
    UserState state = {};
    state.description = &text[0];
    pluginState.recvMax = 1;
    EXPECT_EQ(OnProtocolEvent(&event, &state), 0);
    EXPECT_EQ(text, "a\nb\nc");
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(PluginTest, EventsAfterUnloadPassUntouched) {
    ASSERT_EQ(host.Bind(), 0);
    EXPECT_EQ(host.Unbind(), 0);
    host.ForgetCalls();
    // A messenger that still calls the hook it was told to forget.
    std::string text = "Away\\nback";
    ProtocolEvent event = {0, 1, messenger::UserStateChange};
    UserState state = {};
    state.description = &text[0];
    EXPECT_EQ(OnProtocolEvent(&event, &state), 0);
    EXPECT_TRUE(host.calls().empty());
    // A second unload makes no service calls, so the handles are not given back twice.
    EXPECT_EQ(UnloadPlugin(), 0);
    EXPECT_TRUE(host.calls().empty());
}

}  // namespace
