#include "tests/stack_call.h"

#if defined(__i386__)

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#define RYX_TEXT(x) #x
#define RYX_NAME(prefix, name) RYX_TEXT(prefix) #name
#define RYX_SYMBOL(name) RYX_NAME(__USER_LABEL_PREFIX__, name)

// uint32_t RyxCallWithStack(function, offset, arguments, count, removed*), cdecl.
extern "C" uint32_t RyxCallWithStack(const void* function, uint32_t offset, const uint32_t* arguments, uint32_t count,
                                     uint32_t* removed);

asm(".text\n"
    ".globl " RYX_SYMBOL(RyxCallWithStack) "\n"
    RYX_SYMBOL(RyxCallWithStack) ":\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    pushl %ebx\n"
    // Room for 12 arguments below the saved registers, on a 16-byte
    // boundary, then `offset` bytes past it.
    "    movl %esp, %eax\n"
    "    subl $64, %eax\n"
    "    andl $-16, %eax\n"
    "    addl 12(%ebp), %eax\n"
    "    movl %eax, %esp\n"
    "    movl 16(%ebp), %esi\n"
    "    movl 20(%ebp), %ecx\n"
    "    xorl %edx, %edx\n"
    "1:  cmpl %ecx, %edx\n"
    "    jae 2f\n"
    "    movl (%esi,%edx,4), %ebx\n"
    "    movl %ebx, (%esp,%edx,4)\n"
    "    incl %edx\n"
    "    jmp 1b\n"
    // EDI survives the call in either convention: the stack pointer before it.
    "2:  movl %esp, %edi\n"
    "    call *8(%ebp)\n"
    "    movl %esp, %ecx\n"
    "    subl %edi, %ecx\n"
    "    movl 24(%ebp), %edx\n"
    "    movl %ecx, (%edx)\n"
    "    leal -12(%ebp), %esp\n"
    "    popl %ebx\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n");

StackCall CallWithStackOffset(const void* function, uint32_t offset, const uint32_t* arguments, uint32_t count) {
    StackCall call = {0, 0};
    if (count > 12 || offset % 4 != 0 || offset > 12) return call;
    call.result = RyxCallWithStack(function, offset, arguments, count, &call.removed);
    return call;
}

namespace {

uint32_t Word(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

void ExpectEntryPointsRunAtEveryStackOffset(Messenger& host, const EntryPoints& plugin) {
    ASSERT_NE(plugin.entryRoutine, nullptr);
    for (uint32_t offset : {0u, 4u, 8u, 12u}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        const uint32_t attach[] = {Word(plugin.module), 2, 0};  // DLL_THREAD_ATTACH
        StackCall call = CallWithStackOffset(plugin.entryRoutine, offset, attach, 3);
        EXPECT_EQ(call.result, 1u);
        EXPECT_EQ(call.removed, plugin.entryRemoves);

        const uint32_t version[] = {messenger::Version};
        call = CallWithStackOffset(plugin.getPluginInfo, offset, version, 1);
        EXPECT_NE(call.result, 0u);
        EXPECT_EQ(call.removed, 0u);

        ASSERT_EQ(host.registrations().size(), 2u);
        const void* hook = reinterpret_cast<const void*>(host.registrations()[0].callback);
        // Long enough for every part of both filters: whole chunks, counted
        // blocks, and the ends.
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

        call = CallWithStackOffset(plugin.unloadPlugin, offset, nullptr, 0);
        EXPECT_EQ(call.removed, 0u);
        EXPECT_TRUE(host.registrations().empty());
        EXPECT_EQ(host.strayUnhooks(), 0);
        const uint32_t link[] = {Word(host.link())};
        call = CallWithStackOffset(plugin.loadPlugin, offset, link, 1);
        EXPECT_EQ(call.result, 0u);
        EXPECT_EQ(call.removed, 0u);
    }
}

#endif
