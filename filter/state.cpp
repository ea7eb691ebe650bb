/*
 * Defines the one module state, which starts with each member's default: no link, and recvMax 999.
 */
#include "filter/state.h"

PluginState pluginState;
