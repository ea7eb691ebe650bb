/*
 * Loads a plugin DLL with LoadLibraryW and accepts it only when each of three entry points is
 * exported both plainly and with a leading underscore at one address. Those entry points are then
 * handed to the base Messenger through Attach. The module's MessageBoxA import is redirected to
 * CaughtMessageBox, which forwards to the current messenger so that no box waits for a click.
 * Paths arrive as UTF-8 and become wide Windows paths. NameSettingsDirectory fills the inherited
 * settings with the directory in the process's ANSI code page, falling back to its short name when
 * that loses characters.
 */
#include "standin_host/windows_messenger.h"

#include "standin_host/import_patch.h"
#include "standin_host/text.h"

namespace {

int WINAPI CaughtMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    Messenger* host = Messenger::Current();
    // With no messenger made, the box answers as if OK were clicked.
    return host ? host->ShowMessageBox(owner, text, caption, style) : IDOK;
}

// `wide` in the process's code page, and whether a character was lost.
std::string Ansi(const std::wstring& wide, bool* lossy) {
    BOOL replaced = FALSE;
    const int size = static_cast<int>(wide.size());
    // The sizing call also sets `replaced`, and the converting call sets it again. Empty or
    // unconvertible input gives no bytes and no loss.
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &replaced);
    std::string bytes(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, &bytes[0], length, nullptr, &replaced);
    *lossy = replaced != FALSE;
    return bytes;
}

}  // namespace

std::wstring WindowsPath(const std::string& path) {
    std::wstring converted = WideFromUtf8(path);
    for (wchar_t& c : converted)
        if (c == L'/') c = L'\\';
    // The check is on the UTF-8 input's first byte, so "/home/x" becomes "Z:\home\x".
    if (!path.empty() && path[0] == '/') converted = L"Z:" + converted;
    return converted;
}

bool CatchMessageBoxes(HMODULE module) {
    // A non-null result from ReplaceImport means the import was found and redirected.
    return ReplaceImport(module, "user32.dll", "MessageBoxA", reinterpret_cast<void*>(&CaughtMessageBox)) != nullptr;
}

bool WindowsMessenger::Load(const std::string& path) {
    const std::wstring windowsPath = WindowsPath(path);
    const std::string shownPath = Utf8FromWide(windowsPath);
    module_ = LoadLibraryW(windowsPath.c_str());
    if (module_ == nullptr) {
        Log("LoadLibrary %s failed (error %lu)", shownPath.c_str(), GetLastError());
        return false;
    }
    // Boxes are caught before GetPluginInfo or LoadPlugin can run. The result is ignored, since a
    // plugin need not import MessageBoxA.
    CatchMessageBoxes(module_);
    Log("LoadLibrary %s: loaded", shownPath.c_str());
    // A messenger may ask for an entry point by either of its names: both
    // must be there, and lead to the same function.
    const auto exported = [&](const char* name) -> void* {
        const std::string alias = std::string("_") + name;
        void* const plain = reinterpret_cast<void*>(GetProcAddress(module_, name));
        void* const underscored = reinterpret_cast<void*>(GetProcAddress(module_, alias.c_str()));
        if (plain == nullptr || underscored == nullptr)
            Log("the library lacks %s: not a plugin", plain == nullptr ? name : alias.c_str());
        else if (plain != underscored)
            Log("%s and %s are different functions: not a plugin", name, alias.c_str());
        // Either failure returns null, so the check below rejects the library. For example,
        // exporting only "LoadPlugin" logs that it lacks "_LoadPlugin".
        return plain == underscored ? plain : nullptr;
    };
    const messenger::Exports exports = {
        reinterpret_cast<decltype(exports.getPluginInfo)>(exported("GetPluginInfo")),
        reinterpret_cast<decltype(exports.loadPlugin)>(exported("LoadPlugin")),
        reinterpret_cast<decltype(exports.unloadPlugin)>(exported("UnloadPlugin")),
    };
    // On rejection `module_` stays set, so Unload still frees the library.
    if (!exports.getPluginInfo || !exports.loadPlugin || !exports.unloadPlugin) return false;
    Attach(exports);
    return true;
}

void WindowsMessenger::Unload() {
    if (module_ == nullptr) return;
    // UnloadPlugin runs while the library is still mapped.
    Unbind();
    FreeLibrary(module_);
    module_ = nullptr;
    Log("FreeLibrary: unloaded");
}

void WindowsMessenger::NameSettingsDirectory(const std::string& directory) {
    const std::wstring path = WindowsPath(directory);
    settings.directory = true;
    settings.shown = Utf8FromWide(path);
    bool lossy = false;
    settings.path = Ansi(path, &lossy);
    if (!lossy) return;
    // Where the code page cannot hold the path (a Polish letter under a
    // Western one), its short form, which is ASCII, as Windows programs do.
    wchar_t shortPath[MAX_PATH];
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    // Zero means the call failed, and MAX_PATH or more means the buffer was too small. Either way
    // the lossy long form is kept.
    if (length == 0 || length >= MAX_PATH) return;
    const std::string shortBytes = Ansi(shortPath, &lossy);
    // If even the short name loses characters, the long form stays.
    if (lossy) return;
    settings.path = shortBytes;
    // The log shows the long name followed by the short one actually handed over.
    settings.shown += " (as " + shortBytes + ")";
}
