// The plugin's code linked into this program, reached as the messenger
// reaches a plugin: for the unit tests, the fuzz target and the benchmarks.
#ifndef RYX_STANDIN_HOST_LINKED_PLUGIN_H
#define RYX_STANDIN_HOST_LINKED_PLUGIN_H

#include "standin_host/messenger.h"

// The handle the linked plugin is given as its module's.
void* const LinkedModule = reinterpret_cast<void*>(0x6A000000);

// Runs the plugin's entry routine as the system does when it loads the
// module, sends its message boxes to the current messenger, and returns its
// exports.
messenger::Exports LinkedPlugin();

#endif
