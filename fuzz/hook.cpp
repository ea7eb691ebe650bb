// OnProtocolEvent, through the messenger, with arbitrary codes,
// descriptions (null included), recvMax values and events raised inside its
// own re-issue. The hook either leaves the event's records alone, caps a
// received text as the cap does, or re-issues exactly what the conversion
// gives, which the messenger then applies once.
//
// Input: code selector, flags, recvMax (4 bytes), description.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "filter/state.h"
#include "filter/variant.h"
#include "fuzz/check.h"
#include "standin_host/linked_plugin.h"
#include "tests/filter_builds.h"
#include "tests/reference_filters.h"

namespace {

// The values the messenger's record carries at offsets 40 and 56.
const uint32_t Status = 0x33333333;
const uint32_t Value56 = 0x56565656;

// One messenger for the run, with the plugin bound to it.
Messenger& Host() {
    static Messenger* host = [] {
        auto* bound = new Messenger;
        bound->Attach(LinkedPlugin());
        CHECK(bound->Bind() == 0);
        return bound;
    }();
    return *host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const uint32_t codes[] = {messenger::UserStateChange, messenger::UserStateReceived, 0, 1, 3, 7, 0xFFFFFFFF};
    const uint32_t code = codes[data[0] % (sizeof codes / sizeof codes[0])];
    const uint8_t flags = data[1];
    int32_t recvMax;
    memcpy(&recvMax, data + 2, 4);
    std::string text(reinterpret_cast<const char*>(data) + 6, size - 6);
    text.resize(strlen(text.c_str()));
    const std::string typed = text;
    const bool nullDescription = flags & 1;
    const bool alreadyChanging = flags & 2;
    const bool reenter = flags & 4;

    Messenger& host = Host();
    host.ForgetCalls();
    host.ForgetApplied();
    pluginState.recvMax = recvMax;
    pluginState.changingState = alreadyChanging;
    // Any build of the filters this processor runs, as it may pick.
    static const std::vector<FilterBuild> builds = BuildsThatRunHere();
    filterVariant = builds[(flags >> 3) % builds.size()].filters;
    host.duringChangeUserState = [&] {
        CHECK(pluginState.changingState);
        if (!reenter) return;
        // More events inside the re-issue, besides the change's own.
        for (uint32_t nested : {messenger::UserStateChange, messenger::UserStateReceived}) {
            std::string copy = typed;
            messenger::State state = messenger::StateRecord(&copy[0]);
            CHECK(host.Raise("GG", nested, &state) == 0);
            CHECK(copy == typed);
        }
    };

    char* const description = nullDescription ? nullptr : &text[0];
    messenger::State state = messenger::StateRecord(description, Status, Value56);
    const int32_t result = host.Raise("TLEN", code, &state);

    CHECK(pluginState.changingState == alreadyChanging);
    CHECK(host.faults().empty());
    const bool handled =
        !alreadyChanging && (code == messenger::UserStateChange || code == messenger::UserStateReceived);
    if (!handled) {
        CHECK(result == 0);
        CHECK(host.calls().empty());
        CHECK(state.description == description);
        CHECK(text == typed);
        return 0;
    }
    CHECK(state.description != nullptr);
    if (nullDescription) CHECK(state.description[0] == '\0');

    if (code == messenger::UserStateReceived) {
        CHECK(result == 0);
        CHECK(host.calls().empty());
        CHECK(nullDescription || text == ReferenceCap(typed, recvMax));
        return 0;
    }

    const std::string converted = ReferenceExpansion(nullDescription ? "" : typed);
    CHECK(text == typed);  // the event's own text is never changed
    if (converted.size() > ReferenceMaxLength || converted == (nullDescription ? "" : typed)) {
        CHECK(result == 0);
        CHECK(host.calls().empty());
        return 0;
    }
    CHECK(result == -1);
    CHECK(host.calls().size() == 1);
    const Messenger::ServiceCall& reissue = host.calls()[0];
    CHECK(reissue.service == "Tlen/ProtocolCallFunction");
    CHECK(reissue.description == converted);
    CHECK(reissue.call.size == 20 && reissue.call.instance == Messenger::InstanceOf("TLEN"));
    CHECK(reissue.call.unused16 == 0 && reissue.function == "PFChangeUserState");
    messenger::State expected;
    memset(&expected, 0, sizeof expected);
    expected.size = 76;
    expected.status = Status;
    expected.value56 = Value56;
    expected.description = reissue.state.description;
    CHECK(memcmp(&expected, &reissue.state, sizeof expected) == 0);
    // The change's own event passed unconverted: applied once, as sent.
    CHECK(host.applied().size() == 1 && host.applied()[0].description == converted);
    return 0;
}
