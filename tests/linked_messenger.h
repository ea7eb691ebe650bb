// The unit tests' messenger, with the plugin's code linked in and the
// module state as it is when the module starts.
#ifndef RYX_TESTS_LINKED_MESSENGER_H
#define RYX_TESTS_LINKED_MESSENGER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/state.h"
#include "standin_host/linked_plugin.h"
#include "standin_host/messenger.h"

class LinkedMessenger : public ::testing::Test {
protected:
    void SetUp() override {
        pluginState = PluginState{};
        host.Attach(LinkedPlugin());
    }
    // Every record the plugin built, in every test: its size, and zeros in
    // the fields it does not use.
    void TearDown() override {
        EXPECT_EQ(host.faults(), std::vector<std::string>());
        pluginState = PluginState{};
    }
    // The messenger's link, as the plugin keeps it.
    const PluginLink* Link() const { return reinterpret_cast<const PluginLink*>(host.link()); }

    Messenger host;
};

#endif
