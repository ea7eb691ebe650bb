#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "filter/hook.h"
#include "filter/state.h"
#include "tests/linked_messenger.h"
#include "tests/temp_dir.h"

namespace {

PluginHandle const Plugin = reinterpret_cast<PluginHandle>(0x10000000);

class SettingsTest : public LinkedMessenger {
protected:
    void SetUp() override {
        LinkedMessenger::SetUp();
        pluginState.link = Link();
        pluginState.pluginHandle = Plugin;
        host.settings.directory = true;
    }
    // Names `directory` to the plugin and has it read its setting.
    void Load(const std::string& directory) {
        host.settings.path = directory;
        LoadSettings(Link(), Plugin);
    }

    // How many of 1000 line feeds a received description keeps.
    static long KeptLineBreaks() {
        std::string text(2000, 'x');
        for (size_t i = 1; i < text.size(); i += 2) text[i] = '\n';
        ProtocolEvent event = {0, 1, messenger::UserStateReceived};
        UserState state = {};
        state.description = &text[0];
        OnProtocolEvent(&event, &state);
        return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    }
};

TEST_F(SettingsTest, RecvmaxFromTheConfigFileLimitsReceivedLineBreaks) {
    const struct {
        const char* name;
        const char* contents;  // null: no file
        int32_t recvMax;
        long kept;
    } cases[] = {
        {"no file", nullptr, 999, 998},
        {"a small limit", "[general]\nrecvmax=3\n", 3, 2},
        {"one", "[general]\nrecvmax=1\n", 1, 1},
        {"zero", "[general]\nrecvmax=0\n", 0, 1},
        {"negative", "[general]\nrecvmax=-5\n", -5, 1},
        {"key in another section", "[other]\nrecvmax=3\n", 999, 998},
        {"misspelt key", "[general]\nrecvmx=3\n", 999, 998},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.contents) dir.Write("ryx.config", c.contents);
        pluginState.recvMax = DefaultRecvMax;
        Load(dir.Path() + "\\");
        EXPECT_EQ(pluginState.recvMax, c.recvMax) << c.name;
        EXPECT_EQ(KeptLineBreaks(), c.kept) << c.name;
    }
}

TEST_F(SettingsTest, AsksTheHostForItsPathsWithItsOwnHandle) {
    Load("C:\\");
    ASSERT_FALSE(host.calls().empty());
    const Messenger::ServiceCall& ask = host.calls()[0];
    EXPECT_EQ(ask.plugin, Plugin);
    EXPECT_EQ(ask.service, "Tlen/GetProcAddress");
    EXPECT_EQ(ask.wParam, 0x20001u);
    EXPECT_EQ(ask.lParam, 0u);
}

TEST_F(SettingsTest, DirectoryWithOrWithoutATrailingSeparator) {
    for (const char* separator : {"\\", "/", ""}) {
        TempDir dir;
        dir.Write("ryx.config", "[general]\nrecvmax=7\n");
        pluginState.recvMax = DefaultRecvMax;
        Load(dir.Path() + separator);
        EXPECT_EQ(pluginState.recvMax, 7) << "separator '" << separator << "'";
    }
}

TEST_F(SettingsTest, KeepsTheValueWhenTheHostGivesNoPath) {
    // A ryx.config in the working folder, where an empty directory would
    // lead a file name made from it.
    TempDir work;
    work.Write("ryx.config", "[general]\nrecvmax=3\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work.Path());
    const struct {
        const char* name;
        bool getHostPaths;
        bool paths;
        bool directory;
        const char* path;
    } cases[] = {
        {"no GetHostPaths", false, true, true, "C:\\"},
        {"no paths record", true, false, true, "C:\\"},
        {"no directory", true, true, false, ""},
        {"an empty directory", true, true, true, ""},
    };
    for (const auto& c : cases) {
        host.settings.getHostPaths = c.getHostPaths;
        host.settings.paths = c.paths;
        host.settings.directory = c.directory;
        pluginState.recvMax = 42;
        Load(c.path);
        EXPECT_EQ(pluginState.recvMax, 42) << c.name;
    }
    std::filesystem::current_path(previous);
}

TEST_F(SettingsTest, LongDirectoryIsReadSafely) {
    pluginState.recvMax = 42;
    Load(std::string(100000, 'd') + "\\");
    EXPECT_EQ(pluginState.recvMax, 42);
}

TEST_F(SettingsTest, SecondLoadKeepsTheValueWhenTheFileHasGone) {
    TempDir withFile;
    withFile.Write("ryx.config", "[general]\nrecvmax=5\n");
    Load(withFile.Path() + "\\");
    EXPECT_EQ(pluginState.recvMax, 5);

    TempDir empty;
    Load(empty.Path() + "\\");
    EXPECT_EQ(pluginState.recvMax, 5);
}

}  // namespace
