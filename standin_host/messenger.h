// The Tlen messenger as its plugins meet it: the services it serves through
// CallService, its registry of protocol hooks, the protocol function
// PFChangeUserState (which raises the change's own event inside the call,
// as the messenger does), and its checks of the records a plugin hands it.
//
// Written from the messenger's side: every name, code, size and layout here
// is the messenger's own, never taken from the plugin's header, so a plugin
// that gets one wrong fails against it. Portable: the unit tests, the fuzz
// target and the benchmarks drive the plugin linked in (linked_plugin.h);
// ryx-host and the end-to-end tests drive ryx.tpl as Windows loads it
// (windows_messenger.h).
#ifndef RYX_STANDIN_HOST_MESSENGER_H
#define RYX_STANDIN_HOST_MESSENGER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#if defined(_WIN32) && !defined(_WIN64)
#define MESSENGER_CDECL __cdecl
#else
#define MESSENGER_CDECL
#endif

namespace messenger {

// The oldest version the plugin accepts, a component per byte: 4.90.1.3.
const uint32_t Version = 0x045A0103;

// Event codes.
const uint32_t UserStateReceived = 2;
const uint32_t UserStateChange = 6;

// The records, field by field as the messenger lays them out: 32-bit
// values, and 32-bit pointers in the real (32-bit) messenger; a 64-bit
// build has wider pointers, and the offsets follow.
struct Event {
    uint32_t size;
    uint32_t instance;
    uint32_t code;
};

struct State {
    uint32_t size;
    uint32_t unused4[9];
    uint32_t status;
    uint32_t unused44;
    char* description;
    uint32_t unused52;
    uint32_t value56;
    uint32_t unused60[4];
};

typedef int32_t(MESSENGER_CDECL* HookFunction)(Event* event, State* state);

struct Hook {
    uint32_t size;
    const char* protocol;
    HookFunction callback;
    uint32_t unused12;
    void* plugin;
};

struct Call {
    uint32_t size;
    uint32_t instance;
    const char* function;
    State* parameter;
    uint32_t unused16;
};

struct Paths {
    uint32_t unused0[3];
    const char* directory;
};

typedef intptr_t(MESSENGER_CDECL* CallService)(void* plugin, const char* service, uintptr_t wParam, uintptr_t lParam);

struct Link {
    uint32_t unused0[2];
    CallService callService;
};

struct Info {
    uint32_t size;
    const char* name;
    uint32_t version;
    uint32_t version2;
    const char* description;
    const char* copyright;
    const char* author;
    const char* email;
    const char* homePage;
    uint32_t unused36[4];
};

#if defined(__i386__)
static_assert(offsetof(Event, code) == 8 && offsetof(Link, callService) == 8, "messenger records");
static_assert(sizeof(State) == 76 && offsetof(State, status) == 40 && offsetof(State, description) == 48 &&
                  offsetof(State, value56) == 56,
              "messenger records");
static_assert(sizeof(Hook) == 20 && offsetof(Hook, callback) == 8 && offsetof(Hook, plugin) == 16, "messenger records");
static_assert(sizeof(Call) == 20 && offsetof(Call, parameter) == 12, "messenger records");
static_assert(sizeof(Info) == 52 && offsetof(Info, homePage) == 32 && offsetof(Paths, directory) == 12,
              "messenger records");
#endif

// The entry points a plugin exports, however the messenger reached them.
struct Exports {
    const Info*(MESSENGER_CDECL* getPluginInfo)(uint32_t hostVersion);
    int32_t(MESSENGER_CDECL* loadPlugin)(const Link* link);
    int32_t(MESSENGER_CDECL* unloadPlugin)();
};

// A user state as the messenger hands it to a hook: the fields it sets, and
// a pattern in the rest, so that a plugin that copies more than it should
// is caught by the record checks.
State StateRecord(char* description, uint32_t status = 2, uint32_t value56 = 0);

// The lines of a description as the messenger shows them: a CR LF pair is
// one line break, and so is a lone CR or a lone LF.
std::vector<std::string> LinesAsShown(const std::string& text);

}  // namespace messenger

class Messenger {
public:
    struct Options {
        // Every step, a line each.
        FILE* log = nullptr;
        // Serve every call, but record nothing, check nothing, apply no
        // state and allocate nothing: the messenger at its cheapest, for the
        // benchmarks and for counting the plugin's own heap use.
        bool quiet = false;
        // Log the bytes of every description beside it.
        bool showBytes = false;
        // How the log shows a description's bytes (ryx-host: Windows-1250
        // as UTF-8); as they are if null.
        std::string (*display)(const std::string& bytes) = nullptr;
    };

    // What the messenger tells its plugins of its settings folder.
    struct Settings {
        bool getHostPaths = true;  // "Tlen/GetProcAddress" offers GetHostPaths
        bool paths = true;         // GetHostPaths answers with its record
        bool directory = false;    // the record names a directory (none until one is set)
        std::string path;          // its bytes, normally ending in a separator
        std::string shown;         // how the log names it, if not by its bytes
        // Where the record points instead of at `path`'s bytes: a text the
        // caller placed, at the start of a page or after a chosen byte.
        const char* placed = nullptr;
    };

    // A service call, with copies of the records it was handed (they live
    // only during the call).
    struct ServiceCall {
        void* plugin;
        std::string service;
        uintptr_t wParam;
        uintptr_t lParam;
        std::string protocol;     // hooking and unhooking
        messenger::Hook hook;     // hooking
        messenger::Call call;     // a protocol function
        std::string function;     // its name
        messenger::State state;   // its user state
        std::string description;  // and that state's description
    };
    struct Registration {
        std::string protocol;
        messenger::HookFunction callback;
        void* plugin;
        uintptr_t handle;
    };
    struct AppliedState {
        std::string protocol;
        std::string description;
        uint32_t status;
        uint32_t value56;
    };
    struct Box {
        void* owner;
        std::string text;
        std::string caption;
        uint32_t style;
    };

    Messenger();
    explicit Messenger(Options options);
    virtual ~Messenger();
    Messenger(const Messenger&) = delete;
    Messenger& operator=(const Messenger&) = delete;

    // The messenger the plugin's calls reach: the latest one made.
    static Messenger* Current();

    Settings settings;
    // Run inside PFChangeUserState, before the change's own event.
    std::function<void()> duringChangeUserState;

    // The plugin's entry points, once it is loaded.
    void Attach(const messenger::Exports& exports);
    // GetPluginInfo with the host's version: the record, or null.
    const messenger::Info* Describe(uint32_t hostVersion = messenger::Version);
    // LoadPlugin with the messenger's link; UnloadPlugin, if bound. Each
    // returns what the plugin answered.
    int32_t Bind();
    int32_t Unbind();

    // The local user picks a state with this description. True when the
    // change went ahead as typed, false when a hook dropped it.
    bool ChangeOwnState(const std::string& protocol, const std::string& description, uint32_t status = 2,
                        uint32_t value56 = 0);
    // A contact's state arrives; returns the description as the messenger
    // shows it once the hooks are done with it.
    std::string ReceiveState(const std::string& protocol, const std::string& description);
    // An event with a record of the caller's, through the hooks registered
    // for `protocol`, in order, until one answers -1; returns the last answer.
    int32_t Raise(const char* protocol, uint32_t code, messenger::State* state);
    // The value that names `protocol`'s instance in its events and calls.
    static uint32_t InstanceOf(const std::string& protocol);

    // A message box the plugin shows: recorded, logged, answered with OK.
    int ShowMessageBox(void* owner, const char* text, const char* caption, uint32_t style);

    const messenger::Link* link() const { return &link_; }
    const std::vector<ServiceCall>& calls() const { return calls_; }
    void ForgetCalls() { calls_.clear(); }
    // How many service calls were served, quiet ones included.
    unsigned long served() const { return served_; }
    const std::vector<Registration>& registrations() const { return registrations_; }
    // Unhook requests that matched no registration.
    int strayUnhooks() const { return strayUnhooks_; }
    const std::vector<AppliedState>& applied() const { return applied_; }
    void ForgetApplied() { applied_.clear(); }
    // "PROTOCOL CODE -> RESULT" for each hook call of the last change or
    // arrival, in the order the calls returned (nested ones first).
    const std::vector<std::string>& events() const { return events_; }
    const std::vector<Box>& boxes() const { return boxes_; }
    // What was wrong with the records the plugin built or described itself
    // with: a size field, or a byte outside the fields it sets that is not
    // zero. Each is logged too.
    const std::vector<std::string>& faults() const { return faults_; }

protected:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool bound() const { return bound_; }

private:
    struct Field {
        size_t offset;
        size_t size;
    };
    static intptr_t MESSENGER_CDECL CallServiceEntry(void* plugin, const char* service, uintptr_t wParam,
                                                     uintptr_t lParam);
    static messenger::Paths* MESSENGER_CDECL GetHostPaths(uint32_t, uint32_t);
    intptr_t Serve(void* plugin, const char* service, uintptr_t wParam, uintptr_t lParam);
    void ChangeUserState(const messenger::Call& call);
    void Apply(const std::string& protocol, const messenger::State& state);
    void CheckRecord(const char* name, const void* record, size_t bytes, uint32_t size,
                     std::initializer_list<Field> used);
    std::string Shown(const std::string& text) const;

    Options options_;
    messenger::Link link_;
    messenger::Paths paths_;
    messenger::Exports exports_ = {nullptr, nullptr, nullptr};
    std::vector<ServiceCall> calls_;
    std::vector<Registration> registrations_;
    std::vector<AppliedState> applied_;
    std::vector<std::string> events_;
    std::vector<Box> boxes_;
    std::vector<std::string> faults_;
    unsigned long served_ = 0;
    uintptr_t nextHandle_ = 0x100;
    int strayUnhooks_ = 0;
    int depth_ = 0;
    bool bound_ = false;
};

#endif
