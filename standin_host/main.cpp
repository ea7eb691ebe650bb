// ryx-host: loads a plugin into a stand-in Tlen messenger and plays a short
// session with it, printing every step. See --help.
//
// Texts come from the wide command line (Wine builds it from a UTF-8 one)
// and reach the plugin as the Windows-1250 bytes the messenger would hand
// it; the output is UTF-8 with LF line ends, for a Linux terminal or file.
#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

#include <string>
#include <vector>

#include "standin_host/text.h"
#include "standin_host/windows_messenger.h"

namespace {

// Printed to stdout for --help and after every misuse message on stderr; the exit statuses it
// lists are the ones Parse and main return.
const char Usage[] =
    "usage: ryx-host [options] PLUGIN [actions]\n"
    "\n"
    "Loads PLUGIN (ryx.tpl) as the Tlen messenger would, binds it, runs the\n"
    "actions in order, then unloads it. Every step is printed.\n"
    "\n"
    "options, before PLUGIN:\n"
    "  --host-version A.B.C.D  the version the host announces (default 4.90.1.3)\n"
    "  --settings DIR          the settings directory the host names (default .)\n"
    "  --recvmax VALUE         first write DIR/ryx.config with recvmax=VALUE\n"
    "  --bytes                 show the Windows-1250 bytes of every description\n"
    "  --help                  show this and stop\n"
    "\n"
    "actions, after PLUGIN, run in order:\n"
    "  --send PROTOCOL TEXT     you set your description to TEXT, as typed\n"
    "                           (a backslash and n are two characters)\n"
    "  --receive PROTOCOL TEXT  a contact's description TEXT arrives (use real\n"
    "                           line breaks, e.g. $'a\\nb' in bash)\n"
    "  --reload                 unload the plugin and load it again\n"
    "PROTOCOL is TLEN or GG. Texts are UTF-8, and must fit in Windows-1250,\n"
    "the messenger's code page.\n"
    "\n"
    "exit status: 0 when the session ran and the plugin left no hook behind;\n"
    "1 when the plugin could not be loaded, refused the host, left a hook\n"
    "registered or built a record wrongly (a size, or a field it does not use\n"
    "that is not zero); 2 for a wrong command line or an unwritable ryx.config.\n";

// One step of the session, run after binding in command-line order; protocol and text stay empty
// for Reload.
struct Action {
    enum Kind { Send, Receive, Reload } kind;
    std::string protocol;
    std::string text;  // Windows-1250
};

// Everything Parse gathers. hostVersion starts as messenger::Version and the settings folder as
// the current one, and recvmax is written only when writeRecvmax is set.
struct Session {
    uint32_t hostVersion = messenger::Version;
    std::string settings = ".";  // UTF-8
    bool writeRecvmax = false;
    std::string recvmax;  // Windows-1250, as it goes into the file
    bool showBytes = false;
    std::string plugin;  // UTF-8
    std::vector<Action> actions;
};

// Every command-line mistake ends here, so each one gives exit status 2 and reprints the usage.
int Misused(const std::string& problem) {
    fprintf(stderr, "ryx-host: %s\n\n%s", problem.c_str(), Usage);
    return 2;
}

bool ParseVersion(const std::string& text, uint32_t* version) {
    unsigned a, b, c, d;
    char end;
    if (sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) != 4 || a > 255 || b > 255 || c > 255 || d > 255)
        return false;
    *version = (a << 24) | (b << 16) | (c << 8) | d;
    return true;
}

// Reads the command line into `session`. Returns -1 when the session can
// run, else the exit status, having said why.
int Parse(int argc, wchar_t** argv, Session* session) {
    std::vector<std::string> args;
    // Starts at 1 to skip the program name, so args[k] comes from argv[k + 1].
    for (int i = 1; i < argc; ++i) args.push_back(Utf8FromWide(argv[i]));
    // args[at] as the messenger would hold it; `what` names it if it cannot.
    const auto windows1250 = [&](const std::string& what, size_t at, std::string* bytes) {
        std::string refused;
        if (Windows1250FromWide(argv[at + 1], bytes, &refused)) return true;
        fprintf(stderr, "ryx-host: %s: %s cannot be written in Windows-1250, the messenger's code page\n", what.c_str(),
                refused.c_str());
        return false;
    };
    size_t i = 0;
    // Options are read until the first argument without a leading "--", which is taken as the
    // plugin.
    for (; i < args.size() && args[i].compare(0, 2, "--") == 0; ++i) {
        const std::string& option = args[i];
        if (option == "--help") {
            fputs(Usage, stdout);
            return 0;
        }
        if (option == "--bytes") {
            session->showBytes = true;
            continue;
        }
        // Any other "--" argument leaves the loop here and is diagnosed below, either as an action
        // given too early or as an unknown option.
        if (option != "--host-version" && option != "--settings" && option != "--recvmax") break;
        if (i + 1 >= args.size()) return Misused(option + " needs a value");
        ++i;
        if (option == "--host-version") {
            if (!ParseVersion(args[i], &session->hostVersion))
                return Misused("--host-version: '" + args[i] + "' is not a version A.B.C.D");
        } else if (option == "--settings") {
            // An empty name is no folder to write ryx.config in; with a
            // separator added, it would name the root of the drive.
            if (args[i].empty()) return Misused("--settings needs a folder, not an empty name (. is this one)");
            session->settings = args[i];
        } else {
            // Set before the conversion is tried; a refused value ends the run with status 2
            // anyway.
            session->writeRecvmax = true;
            if (!windows1250(option, i, &session->recvmax)) return 2;
        }
    }
    // Reaching the end here means only options were given.
    if (i >= args.size()) return Misused("no plugin given");
    if (args[i].compare(0, 2, "--") == 0) {
        const bool action = args[i] == "--send" || args[i] == "--receive" || args[i] == "--reload";
        return Misused(action ? "no plugin given before " + args[i] : "unknown option " + args[i]);
    }
    session->plugin = args[i++];

    // Each --send or --receive takes exactly two more arguments, hence the check on i + 2 and the
    // skip of two at the end of the loop body.
    for (; i < args.size(); ++i) {
        const std::string& action = args[i];
        if (action == "--reload") {
            session->actions.push_back({Action::Reload, "", ""});
            continue;
        }
        if (action == "--host-version" || action == "--settings" || action == "--recvmax" || action == "--bytes")
            return Misused(action + " is an option: give it before PLUGIN");
        if (action != "--send" && action != "--receive")
            return Misused((action.compare(0, 2, "--") == 0 ? "unknown action " : "unexpected ") + action);
        if (i + 2 >= args.size()) return Misused(action + " needs a protocol and a text");
        const std::string& protocol = args[i + 1];
        // Only these two names pass. Messenger::InstanceOf maps any name other than GG to the TLEN
        // instance, so a mistyped protocol would land on TLEN without a word.
        if (protocol != "TLEN" && protocol != "GG")
            return Misused(action + ": unknown protocol '" + protocol + "' (TLEN or GG)");
        Action parsed = {action == "--send" ? Action::Send : Action::Receive, protocol, ""};
        if (!windows1250(action, i + 2, &parsed.text)) return 2;
        session->actions.push_back(parsed);
        i += 2;
    }
    return -1;
}

// Singular only for exactly one: LineBreaks(0) gives "0 line breaks".
std::string LineBreaks(long long count) {
    return std::to_string(count) + (count == 1 ? " line break" : " line breaks");
}

// What Windows' INI reader makes of the settings file, and what the plugin
// then keeps of a contact's line breaks: recvmax - 1 in 32-bit arithmetic,
// at least one. `written` is the value as ryx-host wrote it, if it did.
void ReportSetting(const std::wstring& file, const std::string& shownFile, const std::string* written) {
    // 999 is what the reader returns when the file or key is absent. The UINT result is cast to
    // int32_t, so a stored 4294967295 shows as -1.
    const int32_t recvMax = static_cast<int32_t>(GetPrivateProfileIntW(L"general", L"recvmax", 999, file.c_str()));
    // Unsigned subtraction makes non-positive values wrap. recvmax=0 gives 0xFFFFFFFF and -5 gives
    // 0xFFFFFFF9, both above 0x7FFFFFFF; these and recvmax=1 (which gives 0) all come out as 1.
    // recvmax=5 gives 4, and the default 999 gives 998.
    const uint32_t wrapped = static_cast<uint32_t>(recvMax) - 1u;
    const uint32_t allowance = wrapped > 0x7FFFFFFFu || wrapped == 0 ? 1u : wrapped;
    // A missing file is told apart first, since the INI reader returns the default either way.
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        printf("settings: no %s, so recvmax is %d: received descriptions keep %s\n", shownFile.c_str(), recvMax,
               LineBreaks(allowance).c_str());
        return;
    }
    std::string value;
    // When ryx-host wrote the file, the value shown is exactly the bytes it wrote, made
    // displayable.
    if (written != nullptr) {
        value = ForDisplay(*written);
    } else {
        // A default no file holds tells a missing key from an empty value.
        const wchar_t missing[] = L"\x01";
        // Reads at most 64 wide characters, terminator included, so a longer value shows cut
        // short.
        wchar_t read[64] = L"";
        GetPrivateProfileStringW(L"general", L"recvmax", missing, read, 64, file.c_str());
        if (wcscmp(read, missing) == 0) {
            printf(
                "settings: %s has no key recvmax in a section [general], so recvmax stays %d: received "
                "descriptions keep %s\n",
                shownFile.c_str(), recvMax, LineBreaks(allowance).c_str());
            return;
        }
        value = Utf8FromWide(read);
    }
    // An empty value is flagged so the reader sees why the number read differs from the text
    // shown.
    printf("settings: %s has recvmax=%s%s: read as %d, so received descriptions keep %s\n", shownFile.c_str(),
           value.c_str(), value.empty() ? " (empty)" : "", recvMax, LineBreaks(allowance).c_str());
}

// Prints each line as the messenger splits it, behind a bar so that empty lines stay visible.
void PrintLines(const std::string& text) {
    for (const std::string& line : messenger::LinesAsShown(text)) printf("    | %s\n", ForDisplay(line).c_str());
}

}  // namespace

int main() {
    // LF line ends in a pipe or a file, as Linux tools expect.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int argc = 0;
    // The wide command line keeps characters outside the process's code page intact until Parse
    // converts them.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return Misused("cannot read the command line");
    Session session;
    const int parsed = Parse(argc, argv, &session);
    LocalFree(argv);
    // -1 means run the session; 0 (after --help) and 2 end the program here.
    if (parsed >= 0) return parsed;

    std::string settings = session.settings;
    // Parse refused an empty settings name, so back() is defined. A separator is appended so that
    // "dir" and "dir/" both give "dir/ryx.config", and the messenger is named a directory ending
    // in one.
    if (settings.back() != '/' && settings.back() != '\\') settings += '/';
    const std::string configName = settings + "ryx.config";
    const std::wstring configPath = WindowsPath(configName);
    if (session.writeRecvmax) {
        FILE* config = _wfopen(configPath.c_str(), L"wb");
        // An INI section [general] with CRLF line ends, holding the value's Windows-1250 bytes
        // exactly as given, without escaping.
        const std::string contents = "[general]\r\nrecvmax=" + session.recvmax + "\r\n";
        // A failed open, a short write or a failed close all count as an unwritable file, giving
        // exit 2.
        if (config == nullptr || fwrite(contents.data(), 1, contents.size(), config) != contents.size() ||
            fclose(config) != 0) {
            fprintf(stderr, "ryx-host: cannot write %s\n", configName.c_str());
            return 2;
        }
    }
    // Reported before loading, so the output shows what the plugin will read.
    ReportSetting(configPath, configName, session.writeRecvmax ? &session.recvmax : nullptr);

    Messenger::Options options;
    options.log = stdout;
    options.showBytes = session.showBytes;
    options.display = ForDisplay;
    WindowsMessenger host(options);
    host.NameSettingsDirectory(settings);
    // Used for the first load and for each --reload: load, ask for the plugin's info, and bind
    // only when the plugin accepted the host version.
    const auto start = [&] {
        if (!host.Load(session.plugin)) return false;
        if (host.Describe(session.hostVersion) == nullptr) {
            printf("the host does not bind a plugin that refused it\n");
            return false;
        }
        host.Bind();
        return true;
    };
    if (!start()) return 1;

    for (const Action& action : session.actions) {
        printf("\n");
        if (action.kind == Action::Reload) {
            host.Unload();
            if (!start()) return 1;
        } else if (action.kind == Action::Send) {
            // Cleared first so that, when a hook drops the change, applied() stays empty and
            // nothing is printed, rather than an earlier state.
            host.ForgetApplied();
            host.ChangeOwnState(action.protocol, action.text);
            if (!host.applied().empty()) {
                printf("your description on %s is now:\n", action.protocol.c_str());
                PrintLines(host.applied().back().description);
            }
        } else {
            // The shown text is printed whether or not a hook changed it.
            const std::string shown = host.ReceiveState(action.protocol, action.text);
            printf("the contact's description is shown as:\n");
            PrintLines(shown);
        }
    }

    printf("\n");
    host.Unload();
    // Counted after Unload, so any hook the plugin did not remove while unloading shows here.
    printf("hooks left registered: %zu\n", host.registrations().size());
    if (!host.faults().empty()) printf("records the plugin built wrongly: %zu\n", host.faults().size());
    // Exit 0 needs all three: no hook left, no unhook that matched nothing, and no record fault.
    return host.registrations().empty() && host.strayUnhooks() == 0 && host.faults().empty() ? 0 : 1;
}
