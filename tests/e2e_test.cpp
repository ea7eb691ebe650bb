// End to end: the real ryx.tpl, loaded by the stand-in messenger.
// Usage: ryx_e2e_tests PATH_TO_RYX_TPL [gtest options]
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "standin_host/windows_messenger.h"
#include "tests/temp_dir.h"

namespace {

std::string pluginPath;

class EndToEnd : public ::testing::Test {
protected:
    // Loads, describes and binds the plugin with `config` (if any) as ryx.config.
    void Start(const char* config = nullptr, const char* separator = "\\") {
        if (config) settings.Write("ryx.config", config);
        ASSERT_TRUE(host.Load(pluginPath)) << pluginPath;
        ASSERT_NE(host.Describe(), nullptr);
        host.NameSettingsDirectory(settings.Path() + separator);
        ASSERT_EQ(host.Bind(), 0);
    }
    // Every record the plugin built, in every test: its size, and zeros in
    // the fields it does not use.
    void TearDown() override { EXPECT_EQ(host.faults(), std::vector<std::string>()); }

    TempDir settings;
    WindowsMessenger host;
};

TEST_F(EndToEnd, TypedChangeIsAppliedOnceConverted) {
    Start();
    const struct {
        const char* protocol;
        const char* typed;
        const char* applied;
    } cases[] = {
        {"TLEN", "Away\\nback at 5", "Away\nback at 5"},
        // Converting this once more would change it again: only the guard
        // against the re-issue's own event keeps it from a second round.
        {"GG", "C:\\\\new", "C:\\new"},
    };
    for (const auto& c : cases) {
        host.ChangeOwnState(c.protocol, c.typed, 3, 77);
        ASSERT_EQ(host.applied().size(), 1u) << c.typed;
        EXPECT_EQ(host.applied()[0].protocol, c.protocol);
        EXPECT_EQ(host.applied()[0].description, c.applied);
        EXPECT_EQ(host.applied()[0].status, 3u);
        EXPECT_EQ(host.applied()[0].value56, 77u);
        // The nested event of the re-issued change passed; the typed one was dropped.
        const std::string p = c.protocol;
        EXPECT_EQ(host.events(), (std::vector<std::string>{p + " 6 -> 0", p + " 6 -> -1"}));
        host.ForgetApplied();
    }
}

TEST_F(EndToEnd, DescriptionWithNothingToConvertGoesAheadAsTyped) {
    Start();
    EXPECT_TRUE(host.ChangeOwnState("GG", "Back at 5"));
    ASSERT_EQ(host.applied().size(), 1u);
    EXPECT_EQ(host.applied()[0].description, "Back at 5");
    EXPECT_EQ(host.applied()[0].protocol, "GG");
}

TEST_F(EndToEnd, RecvmaxFromTheSettingsDirectoryCapsBothProtocols) {
    Start("[general]\r\nrecvmax=3\r\n");
    for (const char* protocol : {"GG", "TLEN"}) {
        EXPECT_EQ(host.ReceiveState(protocol, "a\nb\nc\nd\ne"), "a\nb\nc d e") << protocol;
        EXPECT_EQ(host.ReceiveState(protocol, "a\r\nb\r\nc"), "a\r\nb  c") << protocol;
    }
}

TEST_F(EndToEnd, SettingsDirectoryWithoutATrailingSeparator) {
    Start("[general]\nrecvmax=2\n", "");
    EXPECT_EQ(host.ReceiveState("GG", "a\nb\nc"), "a\nb c");
}

TEST_F(EndToEnd, WithoutASettingsFileTheFirst998LineBreaksStay) {
    Start();
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "x\n";
    const std::string shown = host.ReceiveState("GG", text);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 998);
    EXPECT_EQ(shown.size(), text.size());
}

TEST_F(EndToEnd, OldHostGetsTheErrorBoxAndNoPlugin) {
    ASSERT_TRUE(host.Load(pluginPath));
    EXPECT_EQ(host.Describe(0x045A0102), nullptr);
    ASSERT_EQ(host.boxes().size(), 1u);
    EXPECT_EQ(host.boxes()[0].owner, nullptr);
    EXPECT_EQ(host.boxes()[0].text, "Plugin wymaga komunikatora Tlen.pl w wersji co najmniej 4.90.1.3!");
    EXPECT_EQ(host.boxes()[0].caption, std::string("\x42\xB3\xB9\x64"));
    EXPECT_EQ(host.boxes()[0].style, 0x10u);
    EXPECT_TRUE(host.registrations().empty());

    // The current host is accepted with no box.
    EXPECT_NE(host.Describe(0x045A0103), nullptr);
    EXPECT_EQ(host.boxes().size(), 1u);
    host.Unload();
}

// Bound, unbound and bound again, with the module unloaded and loaded again
// in between: every hook the plugin registered, "GG" first, is removed with
// the handle and the identifier it was registered with.
TEST_F(EndToEnd, LoadUnloadTwiceLeavesNoRegistration) {
    const auto expectHooksGGThenTLEN = [&] {
        ASSERT_EQ(host.registrations().size(), 2u);
        EXPECT_EQ(host.registrations()[0].protocol, "GG");
        EXPECT_EQ(host.registrations()[1].protocol, "TLEN");
    };
    Start();
    expectHooksGGThenTLEN();
    EXPECT_EQ(host.Unbind(), 0);
    EXPECT_TRUE(host.registrations().empty());
    EXPECT_EQ(host.Bind(), 0);
    expectHooksGGThenTLEN();
    host.Unload();
    EXPECT_TRUE(host.registrations().empty());

    Start();
    expectHooksGGThenTLEN();
    EXPECT_EQ(host.Unbind(), 0);
    EXPECT_TRUE(host.registrations().empty());
    EXPECT_EQ(host.strayUnhooks(), 0);
    int hooked = 0, unhooked = 0;
    for (const Messenger::ServiceCall& call : host.calls()) {
        hooked += call.service == "Tlen/ProtocolHookEvent";
        unhooked += call.service == "Tlen/ProtocolUnhookEvent";
    }
    EXPECT_EQ(hooked, 6);
    EXPECT_EQ(unhooked, 6);
}

// The plugin names itself to the host by its module handle, which only its
// entry routine can have recorded: in every service call and registration.
TEST_F(EndToEnd, ThePluginNamesItselfByItsModuleHandle) {
    Start("[general]\r\nrecvmax=3\r\n");
    void* const module = host.module();
    ASSERT_EQ(host.registrations().size(), 2u);
    for (const Messenger::Registration& registration : host.registrations())
        EXPECT_EQ(registration.plugin, module) << registration.protocol;
    host.ChangeOwnState("TLEN", "a\\nb");
    host.Unbind();
    EXPECT_EQ(host.calls().size(), 6u);  // paths, two hooks, the re-issue, two unhooks
    for (const Messenger::ServiceCall& call : host.calls()) EXPECT_EQ(call.plugin, module) << call.service;
}

TEST_F(EndToEnd, HugeTextsFromEitherSide) {
    Start();
    // A contact's megabyte with 100,000 line breaks.
    std::string received;
    while (received.size() < 1000000) received += "123456789\n";
    const std::string shown = host.ReceiveState("TLEN", received);
    ASSERT_EQ(shown.size(), received.size());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 998);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), ' '), 100000 - 998);

    // 100,000 typed characters full of escapes: the converted text would
    // exceed 2047 characters, so the change goes ahead as typed, uncut.
    std::string typed;
    while (typed.size() < 100000) typed += "a\\\\b\\nc";
    EXPECT_TRUE(host.ChangeOwnState("GG", typed));
    ASSERT_EQ(host.applied().size(), 1u);
    EXPECT_EQ(host.applied()[0].description, typed);

    // The same length of escapes that convert to almost nothing is re-issued.
    std::string dropped;
    while (dropped.size() < 100000) dropped += "\\t";
    EXPECT_FALSE(host.ChangeOwnState("GG", dropped + "done"));
    ASSERT_EQ(host.applied().size(), 2u);
    EXPECT_EQ(host.applied()[1].description, "done");
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s PATH_TO_RYX_TPL\n", argv[0]);
        return 2;
    }
    pluginPath = argv[1];
    return RUN_ALL_TESTS();
}
