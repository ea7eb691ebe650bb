// Before a call into the plugin: a stack that holds zeros by chance would
// hide a record the plugin forgot to zero-fill.
#ifndef RYX_STANDIN_HOST_DIRTY_STACK_H
#define RYX_STANDIN_HOST_DIRTY_STACK_H

// Fills 16 KiB of the stack below the caller with 0xA5 bytes, where the
// frames of the next function the caller calls will lie.
void DirtyStack();

#endif
