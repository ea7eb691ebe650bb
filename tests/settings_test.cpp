#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "filter/state.h"
#include "tests/guarded_pages.h"
#include "tests/linked_messenger.h"
#include "tests/temp_dir.h"

namespace {

PluginHandle const Plugin = reinterpret_cast<PluginHandle>(0x10000000);

class SettingsTest : public LinkedMessenger {
protected:
    void SetUp() override {
        LinkedMessenger::SetUp();
        host.settings.directory = true;
    }
    // Names `directory` to the settings reader and returns what it reads,
    // with `current` as the value the setting has until then.
    int32_t Read(const std::string& directory, int32_t current) {
        host.settings.path = directory;
        return LoadSettings(Link(), Plugin, current);
    }

    // How many of 1000 line feeds a contact's description keeps.
    long KeptLineBreaks() {
        std::string text(2000, 'x');
        for (size_t i = 1; i < text.size(); i += 2) text[i] = '\n';
        const std::string shown = host.ReceiveState("GG", text);
        return static_cast<long>(std::count(shown.begin(), shown.end(), '\n'));
    }
};

TEST_F(SettingsTest, LoadingReadsTheRecvmaxThatCapsReceivedLineBreaks) {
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
        host.settings.path = dir.Path() + "\\";
        pluginState.recvMax = 999;  // as the module starts
        ASSERT_EQ(host.Bind(), 0);
        EXPECT_EQ(pluginState.recvMax, c.recvMax) << c.name;
        EXPECT_EQ(KeptLineBreaks(), c.kept) << c.name;
        EXPECT_EQ(host.Unbind(), 0);
    }
}

TEST_F(SettingsTest, AsksTheHostForItsPathsWithItsOwnHandle) {
    Read("C:\\", 999);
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
        EXPECT_EQ(Read(dir.Path() + separator, 999), 7) << "separator '" << separator << "'";
    }
}

TEST_F(SettingsTest, KeepsTheValueWhenTheHostGivesNoPath) {
    // A ryx.config in the working folder, where a file name made from an
    // empty directory would lead.
    TempDir work;
    work.Write("ryx.config", "[general]\nrecvmax=3\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work.Path());
    // An empty directory placed so that a reader looking at the byte before
    // it cannot pass by luck: at the start of a page with no readable page
    // before it, or right after a separator, which would make its file name
    // "ryx.config", the one in the working folder.
    GuardedPages pages;
    ASSERT_NE(pages.page(), nullptr);
    const char afterSeparator[] = "\\";
    const struct {
        const char* name;
        bool getHostPaths;
        bool paths;
        bool directory;
        const char* placed;
    } cases[] = {
        {"no GetHostPaths", false, true, true, nullptr},
        {"no paths record", true, false, true, nullptr},
        {"no directory", true, true, false, nullptr},
        {"an empty directory", true, true, true, ""},
        {"an empty directory at the start of a page", true, true, true, pages.AtStart("", 'x')},
        {"an empty directory after a separator", true, true, true, afterSeparator + 1},
    };
    for (const auto& c : cases) {
        host.settings.getHostPaths = c.getHostPaths;
        host.settings.paths = c.paths;
        host.settings.directory = c.directory;
        host.settings.placed = c.placed;
        EXPECT_EQ(Read("C:\\", 42), 42) << c.name;
    }
    host.settings.placed = nullptr;
    std::filesystem::current_path(previous);
}

TEST_F(SettingsTest, LongDirectoryIsReadSafely) { EXPECT_EQ(Read(std::string(100000, 'd') + "\\", 42), 42); }

TEST_F(SettingsTest, ReloadKeepsTheValueWhenTheFileHasGone) {
    TempDir withFile;
    withFile.Write("ryx.config", "[general]\nrecvmax=5\n");
    host.settings.path = withFile.Path() + "\\";
    ASSERT_EQ(host.Bind(), 0);
    EXPECT_EQ(pluginState.recvMax, 5);
    ASSERT_EQ(host.Unbind(), 0);

    TempDir empty;
    host.settings.path = empty.Path() + "\\";
    ASSERT_EQ(host.Bind(), 0);
    EXPECT_EQ(pluginState.recvMax, 5);
    EXPECT_EQ(KeptLineBreaks(), 4);
}

}  // namespace
