// ryx's benchmark: the hook's two paths, as the messenger calls them, each
// timed beside its floor (floors.h) in the same process. Each row times the
// path and its floor in alternation and reports the median of the paired
// ratios, which holds steady on a busy machine where separate timings do
// not. The same rows for both builds:
//
//   ryx_bench PATH/ryx.tpl   (Windows: the real plugin, loaded as the
//                             messenger loads it)
//   ryx_bench                (native: the same code, linked in)
#include <cpuid.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/floors.h"
#include "filter/filter.h"
#include "tests/temp_dir.h"

#ifdef _WIN32
#include "standin_host/windows_messenger.h"
#else
#include "standin_host/linked_plugin.h"
#endif

namespace {

std::string Repeat(const std::string& pattern, size_t length) {
    std::string text;
    while (text.size() < length) text += pattern;
    text.resize(length);
    return text;
}

// What a user types: a few lines of prose, three escapes in every 217 bytes.
std::string Typed(size_t length) {
    return Repeat(R"(On holiday until the 15th of August, back at the desk on Monday the 18th. )"
                  R"(Anything urgent goes to Anna on 600 100 200, and C:\\shared\\plans holds )"
                  R"(the latest drawings for the site; the rest can wait until I am back.\n)",
                  length);
}
// The worst a user can type: an escape every 42 characters.
std::string Dense(size_t length) { return Repeat(R"(Away\nback at 5, call me if it is urgent. )", length); }
// What a contact sends: one line break in every 27 bytes.
std::string Received(size_t length) { return Repeat("Line of a long description\n", length); }

const size_t Megabyte = 1 << 20;

std::string ProcessorName() {
    unsigned words[12] = {};
    for (unsigned i = 0; i < 3; ++i)
        if (!__get_cpuid(0x80000002 + i, &words[4 * i], &words[4 * i + 1], &words[4 * i + 2], &words[4 * i + 3]))
            return "an unnamed processor";
    std::string name(reinterpret_cast<const char*>(words), sizeof words);
    name.resize(strlen(name.c_str()));
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

volatile uintptr_t sink;

typedef std::chrono::steady_clock Clock;

template <typename Work>
double SecondsPerCall(Work work, long calls) {
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < calls; ++i) work();
    return std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(calls);
}

// Enough calls for a batch of about two milliseconds.
template <typename Work>
long CallsPerBatch(Work work) {
    long calls = 1;
    while (SecondsPerCall(work, calls) * static_cast<double>(calls) < 0.002) calls *= 2;
    return calls;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Path, typename Floor>
void Row(const char* name, size_t length, Path path, Floor floor) {
    const long pathCalls = CallsPerBatch(path);
    const long floorCalls = CallsPerBatch(floor);
    std::vector<double> paths, floors, ratios;
    for (int round = 0; round < 31; ++round) {
        const double p = SecondsPerCall(path, pathCalls);
        const double f = SecondsPerCall(floor, floorCalls);
        paths.push_back(p);
        floors.push_back(f);
        ratios.push_back(p / f);
    }
    const std::string bytes = length == Megabyte ? "1 MiB" : std::to_string(length);
    printf("%-28s %7s %12.1f ns %10.1f ns %7.1fx\n", name, bytes.c_str(), Median(paths) * 1e9, Median(floors) * 1e9,
           Median(ratios));
    fflush(stdout);
}

// The user's own state change, converted and re-issued.
void ChangeRow(messenger::HookFunction hook, const char* name, std::string (*text)(size_t), size_t length) {
    std::string typed = text(length);
    messenger::Event event = {12, Messenger::InstanceOf("TLEN"), messenger::UserStateChange};
    messenger::State state = messenger::StateRecord(&typed[0]);
    char buffer[DescriptionBufferSize];
    const auto path = [&] { sink = static_cast<uintptr_t>(hook(&event, &state)); };
    const auto floor = [&] {
        FloorZeroAndCopy(buffer, typed.c_str(), typed.size());
        sink = static_cast<uintptr_t>(buffer[length / 2]);
    };
    Row(name, length, path, floor);
}

// A contact's state, capped in place; the allowance is the largest, so the
// text stays the same from call to call.
void ReceivedRow(messenger::HookFunction hook, size_t length) {
    std::string received = Received(length);
    messenger::Event event = {12, Messenger::InstanceOf("TLEN"), messenger::UserStateReceived};
    messenger::State state = messenger::StateRecord(&received[0]);
    const auto path = [&] { sink = static_cast<uintptr_t>(hook(&event, &state)); };
    const auto floor = [&] { sink = FloorLength(received.c_str()); };
    Row("received state", length, path, floor);
}

// Binds the plugin to a messenger that records nothing, so that what is
// timed is the plugin's work, with a settings file that sets the largest
// recvmax. The plugin reads the file once, as it loads, so its folder goes
// right after: a benchmark stopped later leaves nothing behind. Returns its
// hook, or null.
messenger::HookFunction Bind(Messenger& host) {
    const TempDir settings;
    settings.Write("ryx.config", "[general]\r\nrecvmax=2147483647\r\n");
    host.settings.directory = true;
    host.settings.path = (std::filesystem::path(settings.Path()) / "").string();
    if (host.Describe() == nullptr || host.Bind() != 0 || host.registrations().empty()) return nullptr;
    return host.registrations()[0].callback;
}

}  // namespace

int main(int argc, char** argv) {
    Messenger::Options quiet;
    quiet.quiet = true;
#ifdef _WIN32
    if (argc < 2) {
        fprintf(stderr, "usage: %s PATH_TO_RYX_TPL\n", argv[0]);
        return 2;
    }
    WindowsMessenger host(quiet);
    if (!host.Load(argv[1])) {
        fprintf(stderr, "cannot load %s as a plugin\n", argv[1]);
        return 1;
    }
    const std::string what = std::string(argv[1]) + ",";
#else
    (void)argc;
    (void)argv;
    Messenger host(quiet);
    host.Attach(LinkedPlugin());
    const std::string what = "the native build's hook,";
#endif
    const messenger::HookFunction hook = Bind(host);
    if (hook == nullptr) return 1;
    printf("%s %d-bit, on %s\n", what.c_str(), static_cast<int>(8 * sizeof(void*)), ProcessorName().c_str());
    printf("(medians of 31 paired rounds; ratio: time / floor)\n\n");
    printf("%-28s %7s %15s %13s %8s\n", "path", "bytes", "time", "floor", "ratio");
    for (size_t length : {16, 256, 2047}) ChangeRow(hook, "own change, typical text", Typed, length);
    for (size_t length : {16, 256, 2047}) ChangeRow(hook, "own change, dense escapes", Dense, length);
    for (size_t length : {size_t(16), size_t(256), size_t(2047), Megabyte}) ReceivedRow(hook, length);
    return 0;
}
