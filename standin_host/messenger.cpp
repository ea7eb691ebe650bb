#include "standin_host/messenger.h"

#include <stdarg.h>
#include <string.h>

#include <algorithm>

#include "standin_host/dirty_stack.h"

namespace messenger {

namespace {

// The services, and the one protocol function, by the messenger's names.
const char GetProcAddressService[] = "Tlen/GetProcAddress";
// Names are compared with strcmp against what the plugin passes, so they must match byte for byte.
const char HookEventService[] = "Tlen/ProtocolHookEvent";
const char UnhookEventService[] = "Tlen/ProtocolUnhookEvent";
const char CallFunctionService[] = "Tlen/ProtocolCallFunction";
const char ChangeUserStateFunction[] = "PFChangeUserState";
// What "Tlen/GetProcAddress" takes to answer with GetHostPaths.
const uintptr_t GetHostPathsId = 0x20001;

// The size fields of the records a plugin hands the messenger.
const uint32_t HookSize = 20;
// CheckRecord compares each of these sizes with the first 32 bits of the matching record; any
// mismatch becomes a fault.
const uint32_t CallSize = 20;
const uint32_t StateSize = 76;
const uint32_t InfoSize = 52;

// The protocol instances, as events and protocol calls name them.
const uint32_t InstanceGG = 0x6600;
// InstanceOf maps GG to InstanceGG and any other name to InstanceTLEN; ChangeUserState maps back,
// with every instance except InstanceGG read as TLEN.
const uint32_t InstanceTLEN = 0x7100;

}  // namespace

// The whole record is first filled with 0xA5, so any field a hook reads without it having been set
// holds a nonzero pattern instead of a lucky zero. The description points into the caller's
// buffer, so it is valid only while that string lives unresized.
State StateRecord(char* description, uint32_t status, uint32_t value56) {
    State state;
    memset(&state, 0xA5, sizeof state);
    state.size = StateSize;
    state.status = status;
    state.description = description;
    state.value56 = value56;
    return state;
}

// Splits at CRLF, a lone CR or a lone LF, each counting as one break. "a\r\nb\nc" gives a, b, c;
// "a\n\rb" gives a, an empty line, b. Empty text gives one empty line, and a trailing break adds
// an empty last line.
std::vector<std::string> LinesAsShown(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

}  // namespace messenger

using namespace messenger;

namespace {

// The plugin's calls carry no object, so CallServiceEntry and GetHostPaths use this pointer; only
// the most recently constructed Messenger receives them.
Messenger* current = nullptr;

// A null name never matches.
bool Named(const char* name, const char* expected) { return name != nullptr && strcmp(name, expected) == 0; }

#define RYX_FIELD(Record, member) \
    Field { offsetof(Record, member), sizeof(Record::member) }

}  // namespace

Messenger::Messenger() : Messenger(Options()) {}

// Quiet drops the log, and in Serve it also skips recording calls and checking records. The link
// and paths are zeroed, so every link field except callService is zero.
Messenger::Messenger(Options options) : options_(options) {
    if (options_.quiet) options_.log = nullptr;
    memset(&link_, 0, sizeof link_);
    memset(&paths_, 0, sizeof paths_);
    link_.callService = &Messenger::CallServiceEntry;
    current = this;
}

Messenger::~Messenger() {
    // Clears the pointer only when no later Messenger has taken it over.
    if (current == this) current = nullptr;
}

Messenger* Messenger::Current() { return current; }

uint32_t Messenger::InstanceOf(const std::string& protocol) { return protocol == "GG" ? InstanceGG : InstanceTLEN; }

void Messenger::Log(const char* format, ...) {
    if (options_.log == nullptr) return;
    // Each nesting level indents by two spaces. Every line is flushed so it is out before control
    // returns to the plugin.
    fprintf(options_.log, "%*s", 2 * depth_, "");
    va_list args;
    va_start(args, format);
    vfprintf(options_.log, format, args);
    va_end(args);
    fputc('\n', options_.log);
    fflush(options_.log);
}

// Cuts the text to 200 bytes and marks line breaks. For example, "a\nb" shows as "a[LF]b" in
// quotes, and with showBytes as (bytes 61 0A 62). The bytes come from the head before the display
// function runs. A longer text ends in "..." in both parts.
std::string Messenger::Shown(const std::string& text) const {
    const size_t Limit = 200;
    const std::string head = text.substr(0, Limit);
    std::string visible;
    for (char c : head) visible += c == '\n' ? "[LF]" : c == '\r' ? "[CR]" : std::string(1, c);
    if (options_.display) visible = options_.display(visible);
    std::string shown = "\"" + visible + (text.size() > Limit ? "\"..." : "\"");
    if (options_.showBytes) {
        shown += " (bytes";
        for (unsigned char c : head) {
            char hex[4];
            snprintf(hex, sizeof hex, " %02X", c);
            shown += hex;
        }
        shown += text.size() > Limit ? " ...)" : ")";
    }
    return shown;
}

void Messenger::Attach(const Exports& exports) { exports_ = exports; }

const Info* Messenger::Describe(uint32_t hostVersion) {
    char version[20];
    // Splits the packed version one byte per part: 0x045A0103 prints as 4.90.1.3. Twenty bytes
    // hold the longest form, 255.255.255.255.
    snprintf(version, sizeof version, "%u.%u.%u.%u", hostVersion >> 24, (hostVersion >> 16) & 0xFF,
             (hostVersion >> 8) & 0xFF, hostVersion & 0xFF);
    const Info* info = exports_.getPluginInfo(hostVersion);
    if (info == nullptr) {
        Log("GetPluginInfo(%s): refused", version);
        return nullptr;
    }
    Log("GetPluginInfo(%s): \"%s\" version %u.%u.%u.%u, description \"%s\"", version, info->name, info->version >> 24,
        (info->version >> 16) & 0xFF, (info->version >> 8) & 0xFF, info->version & 0xFF, info->description);
    // The details a messenger shows: the contact only where the plugin gives one.
    Log("  %s, %s%s%s%s%s%s", info->copyright, info->author, *info->email ? " <" : "", info->email,
        *info->email ? ">" : "", *info->homePage ? ", " : "", info->homePage);
    if (!options_.quiet)
        CheckRecord(
            "PluginInfo", info, sizeof *info, InfoSize,
            {RYX_FIELD(Info, name), RYX_FIELD(Info, version), RYX_FIELD(Info, version2), RYX_FIELD(Info, description),
             RYX_FIELD(Info, copyright), RYX_FIELD(Info, author), RYX_FIELD(Info, email), RYX_FIELD(Info, homePage)});
    return info;
}

// bound_ is set even when LoadPlugin answers non-zero, so Unbind still calls UnloadPlugin. Raising
// depth_ indents whatever the plugin logs through services during the call.
int32_t Messenger::Bind() {
    Log("LoadPlugin");
    ++depth_;
    // The ProtocolHook must be zero-filled, not zero by luck.
    DirtyStack();
    const int32_t result = exports_.loadPlugin(&link_);
    --depth_;
    if (result != 0) Log("LoadPlugin answered %d", result);
    bound_ = true;
    return result;
}

int32_t Messenger::Unbind() {
    // UnloadPlugin runs once per Bind; any later call answers 0 without reaching the plugin.
    if (!bound_) return 0;
    bound_ = false;
    Log("UnloadPlugin");
    ++depth_;
    const int32_t result = exports_.unloadPlugin();
    --depth_;
    if (result != 0) Log("UnloadPlugin answered %d", result);
    if (!registrations_.empty()) Log("%zu hook(s) still registered", registrations_.size());
    return result;
}

intptr_t MESSENGER_CDECL Messenger::CallServiceEntry(void* plugin, const char* service, uintptr_t wParam,
                                                     uintptr_t lParam) {
    return current->Serve(plugin, service, wParam, lParam);
}

Paths* MESSENGER_CDECL Messenger::GetHostPaths(uint32_t, uint32_t) {
    Messenger& host = *current;
    // settings.paths decides whether a record is given at all; settings.getHostPaths, checked in
    // Serve, decides whether this function is offered.
    if (!host.settings.paths) {
        host.Log("GetHostPaths: no paths");
        return nullptr;
    }
    // Rezeroed on every call, so a directory is named only when settings.directory is set. The
    // plugin gets a pointer to this member, which the next call overwrites.
    memset(&host.paths_, 0, sizeof host.paths_);
    const Settings& settings = host.settings;
    // A placed pointer takes precedence over the path string; `shown` only changes what the log
    // prints.
    const char* directory = settings.placed ? settings.placed : settings.path.c_str();
    if (settings.directory) host.paths_.directory = directory;
    const char* shown = settings.shown.empty() ? directory : settings.shown.c_str();
    host.Log("GetHostPaths: settings directory %s", settings.directory ? shown : "none");
    return &host.paths_;
}

intptr_t Messenger::Serve(void* plugin, const char* service, uintptr_t wParam, uintptr_t lParam) {
    // Counts every call, quiet or not.
    ++served_;
    const bool quiet = options_.quiet;
    if (!quiet) {
        ServiceCall call = {};
        call.plugin = plugin;
        call.service = service ? service : "(null)";
        call.wParam = wParam;
        call.lParam = lParam;
        if (Named(service, HookEventService)) {
            // The records are copied now, because the plugin's hook and call records live only for
            // the call.
            call.hook = *reinterpret_cast<const Hook*>(wParam);
            call.protocol = call.hook.protocol ? call.hook.protocol : "";
        } else if (Named(service, UnhookEventService)) {
            call.protocol = reinterpret_cast<const char*>(wParam);
        } else if (Named(service, CallFunctionService)) {
            call.call = *reinterpret_cast<const Call*>(wParam);
            call.function = call.call.function ? call.call.function : "";
            if (call.call.parameter != nullptr) {
                call.state = *call.call.parameter;
                call.description = call.state.description ? call.state.description : "";
            }
        }
        calls_.push_back(call);
    }

    if (Named(service, CallFunctionService)) {
        // The service of every state change, first; the quiet messenger
        // answers it at once.
        if (quiet) return 0;
        const auto* call = reinterpret_cast<const Call*>(wParam);
        // Only PFChangeUserState is known; any other function is logged and answered 0.
        if (!Named(call->function, ChangeUserStateFunction)) {
            Log("%s(%s): unknown protocol function", service, call->function ? call->function : "(null)");
            return 0;
        }
        CheckRecord("ProtocolCall", call, sizeof *call, CallSize,
                    {RYX_FIELD(Call, instance), RYX_FIELD(Call, function), RYX_FIELD(Call, parameter)});
        CheckRecord("UserState", call->parameter, sizeof *call->parameter, StateSize,
                    {RYX_FIELD(State, status), RYX_FIELD(State, description), RYX_FIELD(State, value56)});
        ChangeUserState(*call);
        return 0;
    }
    if (Named(service, GetProcAddressService)) {
        // Offered only for that one id with settings.getHostPaths set; otherwise the plugin gets
        // 0.
        const bool offered = wParam == GetHostPathsId && settings.getHostPaths;
        Log("%s(0x%lX): %s", service, static_cast<unsigned long>(wParam), offered ? "GetHostPaths" : "none");
        return offered ? reinterpret_cast<intptr_t>(&GetHostPaths) : 0;
    }
    if (Named(service, HookEventService)) {
        const auto* hook = reinterpret_cast<const Hook*>(wParam);
        if (!quiet)
            CheckRecord("ProtocolHook", hook, sizeof *hook, HookSize,
                        {RYX_FIELD(Hook, protocol), RYX_FIELD(Hook, callback), RYX_FIELD(Hook, plugin)});
        // The record lives only for this call: the messenger keeps copies.
        registrations_.push_back({hook->protocol ? hook->protocol : "", hook->callback, hook->plugin, nextHandle_++});
        const Registration& added = registrations_.back();
        Log("%s(%s): hook %lu registered", service, added.protocol.c_str(), static_cast<unsigned long>(added.handle));
        return static_cast<intptr_t>(added.handle);
    }
    if (Named(service, UnhookEventService)) {
        // The identifier is matched by its text, not by its address.
        const char* protocol = reinterpret_cast<const char*>(wParam);
        const auto match = std::find_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
            // All three must match: the protocol text, the handle in lParam and the calling
            // plugin. An unmatched request is counted in strayUnhooks_.
            return Named(protocol, r.protocol.c_str()) && r.handle == lParam && r.plugin == plugin;
        });
        const bool found = match != registrations_.end();
        if (found)
            registrations_.erase(match);
        else
            ++strayUnhooks_;
        Log("%s(%s, hook %lu): %s", service, protocol ? protocol : "(null)", static_cast<unsigned long>(lParam),
            found ? "removed" : "no such registration");
        return 0;
    }
    Log("%s: unknown service", service ? service : "(null)");
    return 0;
}

void Messenger::ChangeUserState(const Call& call) {
    // Any instance other than InstanceGG is taken as TLEN.
    const std::string protocol = call.instance == InstanceGG ? "GG" : "TLEN";
    // The messenger takes its own copy of the state before anything else.
    std::string description = call.parameter->description ? call.parameter->description : "";
    State state = StateRecord(&description[0], call.parameter->status, call.parameter->value56);
    Log("%s(%s on %s): %s", CallFunctionService, call.function, protocol.c_str(), Shown(description).c_str());
    ++depth_;
    // A hook, if set, runs inside the protocol call, before the state's event is raised.
    if (duringChangeUserState) duringChangeUserState();
    // Setting the state raises its event, synchronously, inside this call.
    if (Raise(protocol.c_str(), UserStateChange, &state) == 0) Apply(protocol, state);
    --depth_;
}

int32_t Messenger::Raise(const char* protocol, uint32_t code, State* state) {
    // The event carries its own size, the protocol's instance and the code.
    Event event = {sizeof event, InstanceOf(protocol), code};
    int32_t result = 0;
    // By index: a hook may unhook while it runs.
    for (size_t i = 0; i < registrations_.size(); ++i) {
        // Hooks run in registration order, only those registered for exactly this protocol text.
        if (registrations_[i].protocol != protocol) continue;
        const HookFunction callback = registrations_[i].callback;
        const unsigned long handle = static_cast<unsigned long>(registrations_[i].handle);
        Log("event %u on %s: hook %lu called", code, protocol, handle);
        ++depth_;
        // A record the plugin forgets to zero-fill must not be zero by luck.
        DirtyStack();
        result = callback(&event, state);
        --depth_;
        Log("hook %lu answered %d", handle, result);
        if (!options_.quiet)
            events_.push_back(std::string(protocol) + " " + std::to_string(code) + " -> " + std::to_string(result));
        // -1 stops later hooks. Otherwise the result is what the last called hook answered, or 0
        // when none matched: hooks answering 1 and then 0 give 0, so the change goes ahead.
        if (result == -1) break;
    }
    return result;
}

void Messenger::Apply(const std::string& protocol, const State& state) {
    const std::string description = state.description ? state.description : "";
    // Keeps a copy of the text, since the record's buffer dies with the caller's frame.
    applied_.push_back({protocol, description, state.status, state.value56});
    Log("state applied on %s: status %u, description %s", protocol.c_str(), state.status, Shown(description).c_str());
}

bool Messenger::ChangeOwnState(const std::string& protocol, const std::string& description, uint32_t status,
                               uint32_t value56) {
    // Cleared so that events() describes only this change.
    events_.clear();
    std::string text = description;
    // The state points into the local copy `text`, so hooks can edit it without touching the
    // caller's string.
    State state = StateRecord(&text[0], status, value56);
    Log("you pick status %u on %s with %s", status, protocol.c_str(), Shown(description).c_str());
    ++depth_;
    const bool goesAhead = Raise(protocol.c_str(), UserStateChange, &state) == 0;
    if (goesAhead)
        Apply(protocol, state);
    else
        Log("the change as typed is dropped");
    --depth_;
    return goesAhead;
}

std::string Messenger::ReceiveState(const std::string& protocol, const std::string& description) {
    events_.clear();
    std::string text = description;
    State state = StateRecord(&text[0]);
    Log("a contact's state arrives on %s: %s", protocol.c_str(), Shown(text).c_str());
    ++depth_;
    // The result is ignored: even a -1 leaves whatever the earlier hooks did to the text.
    Raise(protocol.c_str(), UserStateReceived, &state);
    // A hook edits the record's text in place, or points it elsewhere.
    const std::string shown = state.description ? state.description : "";
    Log("shown as %s", Shown(shown).c_str());
    --depth_;
    return shown;
}

// Records every box and answers IDOK without showing anything, so no box waits. The caption is
// logged as hex bytes, so its exact bytes show whatever the code page.
int Messenger::ShowMessageBox(void* owner, const char* text, const char* caption, uint32_t style) {
    boxes_.push_back({owner, text ? text : "(null)", caption ? caption : "(null)", style});
    std::string bytes;
    for (const char* c = caption; c && *c; ++c) {
        char hex[4];
        snprintf(hex, sizeof hex, "%s%02X", bytes.empty() ? "" : " ", static_cast<unsigned char>(*c));
        bytes += hex;
    }
    Log("MessageBoxA(owner %p, style 0x%X): caption bytes %s, text \"%s\"", owner, style, bytes.c_str(),
        text ? text : "(null)");
    return 1;  // IDOK
}

// A record built zero-filled, then given its size field (first, 32 bits)
// and the fields the plugin uses; the messenger may read any other.
void Messenger::CheckRecord(const char* name, const void* record, size_t bytes, uint32_t size,
                            std::initializer_list<Field> used) {
    // The first 32 bits must equal `size`. Every later byte outside the used fields must be zero,
    // and the offending bytes are counted with the first one's offset. For example, a 20-byte
    // record whose used fields cover offsets 4 to 15, with one nonzero byte at 16, gives "1
    // byte(s) ... the first at offset 16".
    const auto* data = static_cast<const unsigned char*>(record);
    const auto fault = [&](const std::string& what) {
        faults_.push_back(std::string(name) + ": " + what);
        Log("record fault: %s: %s", name, what.c_str());
    };
    uint32_t sizeField;
    memcpy(&sizeField, data, sizeof sizeField);
    if (sizeField != size) fault("size field " + std::to_string(sizeField) + ", not " + std::to_string(size));
    size_t dirty = 0, first = 0;
    // Starts after the size field, which was checked on its own.
    for (size_t offset = sizeof sizeField; offset < bytes; ++offset) {
        const bool isUsed = std::any_of(used.begin(), used.end(), [&](const Field& field) {
            return offset >= field.offset && offset < field.offset + field.size;
        });
        if (isUsed || data[offset] == 0) continue;
        if (dirty++ == 0) first = offset;
    }
    if (dirty == 0) return;
    char value[8];
    snprintf(value, sizeof value, "0x%02X", data[first]);
    fault(std::to_string(dirty) + " byte(s) outside the fields it sets are not zero, the first at offset " +
          std::to_string(first) + " (" + value + ")");
}
