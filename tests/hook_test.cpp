/*
 * Drives the plugin's protocol hook through the linked test messenger, then checks what the hook
 * answers, what it rewrites in place and what it sends back through the messenger's call service.
 * Own-state changes and contact-state arrivals are both raised. A typed change that needs
 * conversion is answered -1 and sent again as a single converted call. pluginState.changingState
 * is set for the length of that call, so the event the call raises passes through unconverted.
 * Received texts are capped in place by pluginState.recvMax. The last test counts heap allocations
 * across one change and two arrivals.
 */
#include "filter/hook.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "filter/state.h"
#include "tests/alloc_counter.h"
#include "tests/linked_messenger.h"
#include "tests/notation.h"

namespace {

// The values the messenger's record carries at offsets 40 and 56.
const uint32_t Status = 0x40404040;
// Distinct byte patterns, so that a copied field cannot be mistaken for zero fill or for the other
// field.
const uint32_t Value56 = 0x56565656;

// Binding registers the plugin's hooks; ForgetCalls then drops the service calls the binding made,
// so that each test's calls() holds only what its own events caused.
class HookTest : public LinkedMessenger {
protected:
    void SetUp() override {
        LinkedMessenger::SetUp();
        ASSERT_EQ(host.Bind(), 0);
        host.ForgetCalls();
    }
};

// Each text needs no conversion: a real tab (not a backslash escape), bytes with the high bit set,
// an empty text, and exactly four line breaks, the most a sent text keeps.
TEST_F(HookTest, ChangeThatNeedsNoConversionGoesAheadAsTyped) {
    const char* unchanged[] = {"Away", "", "1[LF]2[LF]3[LF]4[LF]5", "Mi\xB3o\x9C\xE6", "tab\there"};
    for (const char* typed : unchanged) {
        host.ForgetApplied();
        // True, with the typed text applied once and no service call made, means the hook let the
        // messenger's own change through.
        EXPECT_TRUE(host.ChangeOwnState("TLEN", Bytes(typed))) << typed;
        ASSERT_EQ(host.applied().size(), 1u) << typed;
        EXPECT_EQ(host.applied()[0].description, Bytes(typed));
    }
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(HookTest, ChangedDescriptionIsReissuedOnceAndTheTypedOneDropped) {
    // Traced rules: \n becomes a line feed and a doubled backslash becomes one backslash. An
    // unknown escape such as \t is dropped with its backslash, and so is a lone trailing
    // backslash. CR and LF each count as a break sent as LF. Past the fourth break, breaks are
    // dropped, so "5[LF]6" becomes "56".
    const struct {
        const char* typed;
        const char* sent;
    } cases[] = {
        {R"(Away\nback at 5)", "Away[LF]back at 5"},
        {R"(C:\\dir)", R"(C:\dir)"},
        {R"(a\tb)", "ab"},
        {"x[CR][LF]y", "x[LF][LF]y"},
        {R"(trailing\)", "trailing"},
        {"1[LF]2[LF]3[LF]4[LF]5[LF]6", "1[LF]2[LF]3[LF]4[LF]56"},
    };
    bool changingDuringTheCall = false;
    // Records the flag while the messenger is inside the re-issued call, which is the only time
    // the hook should see it set.
    host.duringChangeUserState = [&] { changingDuringTheCall = pluginState.changingState; };
    for (const auto& c : cases) {
        host.ForgetCalls();
        host.ForgetApplied();
        changingDuringTheCall = false;
        std::string text = Bytes(c.typed);
        messenger::State state = messenger::StateRecord(&text[0], Status, Value56);
        // -1 tells the messenger to drop the typed event, because the converted one has already
        // been applied.
        EXPECT_EQ(host.Raise("TLEN", messenger::UserStateChange, &state), -1) << c.typed;
        EXPECT_FALSE(pluginState.changingState);
        // The messenger's own record is left as it was.
        EXPECT_EQ(state.description, &text[0]);
        EXPECT_EQ(text, Bytes(c.typed));

        ASSERT_EQ(host.calls().size(), 1u) << c.typed;
        const Messenger::ServiceCall& call = host.calls()[0];
        EXPECT_EQ(call.plugin, LinkedModule);
        EXPECT_EQ(call.service, "Tlen/ProtocolCallFunction");
        EXPECT_EQ(call.lParam, 0u);
        EXPECT_TRUE(changingDuringTheCall);
        EXPECT_EQ(call.call.size, 20u);
        EXPECT_EQ(call.call.instance, Messenger::InstanceOf("TLEN"));
        EXPECT_EQ(call.function, "PFChangeUserState");
        EXPECT_EQ(call.call.unused16, 0u);
        EXPECT_EQ(Notation(call.description), c.sent);

        // The re-issued state: size, the two copied values, all else zero.
        messenger::State expected;
        // Zeroing the whole record first also zeroes any padding, so the memcmp below compares
        // only the fields set here.
        memset(&expected, 0, sizeof expected);
        expected.size = 76;
        expected.status = Status;
        expected.value56 = Value56;
        // The description points into the plugin's own buffer, so it is taken from the call;
        // memcmp then proves every other byte is zero.
        expected.description = call.state.description;
        EXPECT_EQ(memcmp(&call.state, &expected, sizeof expected), 0) << c.typed;

        // The messenger applied it once: its own event passed unconverted.
        ASSERT_EQ(host.applied().size(), 1u) << c.typed;
        EXPECT_EQ(Notation(host.applied()[0].description), c.sent);
        EXPECT_EQ(host.applied()[0].status, Status);
        EXPECT_EQ(host.applied()[0].value56, Value56);
    }
}

// A null description is replaced by an empty text for both codes, the answer stays 0, and nothing
// is re-issued.
TEST_F(HookTest, NullDescriptionBecomesEmptyText) {
    for (uint32_t code : {messenger::UserStateChange, messenger::UserStateReceived}) {
        messenger::State state = messenger::StateRecord(nullptr);
        EXPECT_EQ(host.Raise("GG", code, &state), 0);
        ASSERT_NE(state.description, nullptr) << "code " << code;
        EXPECT_STREQ(state.description, "");
    }
    EXPECT_TRUE(host.calls().empty());
}

// A messenger may hand the hook a null record, the event or the user
// state: the hook answers 0, calls nothing and changes nothing, whatever
// the code.
TEST_F(HookTest, NullRecordsAreLeftAlone) {
    ASSERT_EQ(host.registrations().size(), 2u);
    // Calling the registered callback directly, rather than through Raise, lets a null event or a
    // null state be passed in.
    const messenger::HookFunction hook = host.registrations()[0].callback;
    // A cap of 1 and a text with an escape and three breaks: any handling path that was reached
    // would change the text.
    pluginState.recvMax = 1;
    const std::string typed = Bytes(R"(a\nb[LF]c[LF]d)");
    for (uint32_t code : {messenger::UserStateReceived, messenger::UserStateChange, 7u}) {
        std::string text = typed;
        messenger::State state = messenger::StateRecord(&text[0]);
        messenger::Event event = {12, Messenger::InstanceOf("GG"), code};
        // Byte copies taken before the calls, so that memcmp can show both records are unchanged.
        const messenger::State stateAsMade = state;
        const messenger::Event eventAsMade = event;
        EXPECT_EQ(hook(nullptr, &state), 0) << "code " << code;
        EXPECT_EQ(hook(&event, nullptr), 0) << "code " << code;
        EXPECT_EQ(memcmp(&state, &stateAsMade, sizeof state), 0) << "code " << code;
        EXPECT_EQ(memcmp(&event, &eventAsMade, sizeof event), 0) << "code " << code;
        EXPECT_EQ(text, typed) << "code " << code;
    }
    EXPECT_TRUE(host.calls().empty());
    EXPECT_FALSE(pluginState.changingState);
}

// recvMax 3 allows two breaks, so the third becomes a space. recvMax 0 is still treated as
// allowing one break, so the CR stays and the LF becomes a space. A large cap changes nothing.
TEST_F(HookTest, ReceivedDescriptionIsCappedInPlace) {
    const struct {
        int32_t recvMax;
        const char* received;
        const char* shown;
    } cases[] = {
        {3, "a[LF]b[LF]c[LF]d", "a[LF]b[LF]c d"},
        {0, "a[CR][LF]b", "a[CR] b"},
        {999, "a[LF]b", "a[LF]b"},
    };
    for (const auto& c : cases) {
        pluginState.recvMax = c.recvMax;
        std::string text = Bytes(c.received);
        messenger::State state = messenger::StateRecord(&text[0]);
        EXPECT_EQ(host.Raise("GG", messenger::UserStateReceived, &state), 0);
        // Capping is done in the messenger's own buffer: the pointer stays the same and only the
        // bytes change.
        EXPECT_EQ(state.description, &text[0]);
        EXPECT_EQ(Notation(text), c.shown) << "recvMax " << c.recvMax;
    }
    EXPECT_TRUE(host.calls().empty());
}

// Unknown codes pass untouched. So do both handled codes while a re-issue is in progress or when
// no link is bound. Unlike the plain case, a null description here stays null.
TEST_F(HookTest, OtherCodesAndEventsDuringAReissuePassUntouched) {
    const std::string typed = Bytes(R"(a\nb[LF][LF][LF][LF][LF])");
    const PluginLink* const bound = pluginState.link;
    ASSERT_NE(bound, nullptr);
    const struct {
        uint32_t code;
        bool changing;
        bool bound;
    } cases[] = {
        {0, false, true},
        {1, false, true},
        {3, false, true},
        {7, false, true},
        {0xFFFFFFFF, false, true},
        {messenger::UserStateChange, true, true},
        {messenger::UserStateReceived, true, true},
        {messenger::UserStateChange, false, false},
        {messenger::UserStateReceived, false, false},
    };
    pluginState.recvMax = 1;
    for (const auto& c : cases) {
        pluginState.changingState = c.changing;
        // A null link stands for a plugin that is not loaded.
        pluginState.link = c.bound ? bound : nullptr;
        std::string text = typed;
        messenger::State withText = messenger::StateRecord(&text[0]);
        EXPECT_EQ(host.Raise("TLEN", c.code, &withText), 0) << "code " << c.code;
        EXPECT_EQ(text, typed) << "code " << c.code;
        messenger::State withNull = messenger::StateRecord(nullptr);
        EXPECT_EQ(host.Raise("TLEN", c.code, &withNull), 0);
        EXPECT_EQ(withNull.description, nullptr) << "code " << c.code;
        // The hook neither sets nor clears the flag for events it lets through.
        EXPECT_EQ(pluginState.changingState, c.changing);
    }
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(HookTest, EventsRaisedInsideTheReissuePassUntouched) {
    const std::string received = Bytes("1[LF]2[LF]3");
    std::string nestedText;
    int32_t nestedReceived = 99;
    pluginState.recvMax = 1;
    // A contact's state arrives while the messenger applies the re-issued
    // change, before it raises that change's own event.
    host.duringChangeUserState = [&] {
        nestedText = received;
        messenger::State arrival = messenger::StateRecord(&nestedText[0]);
        nestedReceived = host.Raise("GG", messenger::UserStateReceived, &arrival);
    };
    // False because the typed change was answered -1 and replaced by the converted one.
    EXPECT_FALSE(host.ChangeOwnState("TLEN", R"(Away\nback at 5\\)"));
    EXPECT_EQ(nestedReceived, 0);
    // Two breaks against a cap of 1 would have been capped, so the arrival passed untouched
    // because it came while the flag was set.
    EXPECT_EQ(nestedText, received);
    // Events are logged as they finish: first the nested arrival, then the re-issued change, then
    // the typed change answered -1.
    EXPECT_EQ(host.events(), (std::vector<std::string>{"GG 2 -> 0", "TLEN 6 -> 0", "TLEN 6 -> -1"}));
    ASSERT_EQ(host.calls().size(), 1u);
    EXPECT_EQ(Notation(host.calls()[0].description), R"(Away[LF]back at 5\)");
    // Applied as converted once: a second conversion would drop the backslash.
    ASSERT_EQ(host.applied().size(), 1u);
    EXPECT_EQ(Notation(host.applied()[0].description), R"(Away[LF]back at 5\)");
    EXPECT_FALSE(pluginState.changingState);

    // Once the re-issue is over, the next event is handled again.
    host.duringChangeUserState = nullptr;
    // With the flag cleared, an arrival is capped again: the second break becomes a space.
    EXPECT_EQ(Notation(host.ReceiveState("GG", received)), "1[LF]2 3");
}

// What decides is the sent length, not the typed one. 2046 a's plus \n send 2047 characters and
// are re-issued, while 2047 a's plus \n would send 2048 and pass whole. Plain texts need no
// conversion, so they pass at any length.
TEST_F(HookTest, LongDescriptionsAreReissuedOrLetThroughWhole) {
    std::string escapes;
    while (escapes.size() < 100000) escapes += R"(\\x\n)";
    const struct {
        const char* name;
        std::string typed;
        int32_t result;
        size_t sentLength;
    } cases[] = {
        {"2047 plain", std::string(2047, 'a'), 0, 0},
        {"2048 plain", std::string(2048, 'a'), 0, 0},
        {"100000 plain", std::string(100000, 'a'), 0, 0},
        {"2047 with an escape", std::string(2045, 'a') + R"(\n)", -1, 2046},
        {"2048 with an escape", std::string(2046, 'a') + R"(\n)", -1, 2047},
        {"2049 with an escape", std::string(2047, 'a') + R"(\n)", 0, 0},
        {"100000 of escapes", escapes, 0, 0},
    };
    for (const auto& c : cases) {
        host.ForgetCalls();
        std::string text = c.typed;
        messenger::State state = messenger::StateRecord(&text[0]);
        EXPECT_EQ(host.Raise("GG", messenger::UserStateChange, &state), c.result) << c.name;
        EXPECT_EQ(text, c.typed) << c.name;
        if (c.result == -1) {
            ASSERT_EQ(host.calls().size(), 1u) << c.name;
            // The typed escape becomes one LF, so the sent text is one character shorter than the
            // typed one.
            EXPECT_EQ(host.calls()[0].description.size(), c.sentLength) << c.name;
        } else {
            EXPECT_TRUE(host.calls().empty()) << c.name;
        }
    }
}

TEST(Hook, MakesNoHeapAllocation) {
    // A messenger that records nothing, so that every allocation counted is
    // the hook's.
    pluginState = PluginState{};
    Messenger::Options quietly;
    quietly.quiet = true;
    Messenger quiet(quietly);
    quiet.Attach(LinkedPlugin());
    ASSERT_EQ(quiet.Bind(), 0);
    std::string typed = R"(Away\nback)";
    std::string received = Bytes("a[LF]b[CR]c[LF]d");
    messenger::State change = messenger::StateRecord(&typed[0]);
    messenger::State arrival = messenger::StateRecord(&received[0]);
    messenger::State nullArrival = messenger::StateRecord(nullptr);
    const unsigned long served = quiet.served();

    const unsigned long before = heapAllocations;
    EXPECT_EQ(quiet.Raise("TLEN", messenger::UserStateChange, &change), -1);
    EXPECT_EQ(quiet.Raise("GG", messenger::UserStateReceived, &arrival), 0);
    EXPECT_EQ(quiet.Raise("GG", messenger::UserStateReceived, &nullArrival), 0);
    // Of the three events, only the typed change needs a service call: its re-issue.
    EXPECT_EQ(quiet.served() - served, 1u);
    EXPECT_EQ(heapAllocations - before, 0u);

    // The counter does see an allocation when one is made.
    void* volatile probe = malloc(1);
    free(probe);
    EXPECT_EQ(heapAllocations - before, 1u);
    pluginState = PluginState{};
}

}  // namespace
