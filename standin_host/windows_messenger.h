// The messenger on Windows: it loads a plugin DLL as the real one does, and
// catches the plugin's message boxes so that none waits for a click.
#ifndef RYX_STANDIN_HOST_WINDOWS_MESSENGER_H
#define RYX_STANDIN_HOST_WINDOWS_MESSENGER_H

#include <windows.h>

#include <string>

#include "standin_host/messenger.h"

class WindowsMessenger : public Messenger {
public:
    WindowsMessenger() = default;
    explicit WindowsMessenger(Options options) : Messenger(options) {}
    ~WindowsMessenger() override { Unload(); }

    // LoadLibrary and the plugin's exports, each by its name and by the
    // same name with a leading underscore; false unless both name the same
    // function. Paths are UTF-8; one starting with '/' is a Unix path,
    // which Wine shows as drive Z:.
    bool Load(const std::string& path);
    // UnloadPlugin if bound, then FreeLibrary.
    void Unload();
    // Names `directory` (UTF-8) to the plugin as its settings folder, in the
    // process's code page as the messenger, an ANSI program, hands it over:
    // by its short name where that code page cannot hold it.
    void NameSettingsDirectory(const std::string& directory);

    HMODULE module() const { return module_; }

private:
    HMODULE module_ = nullptr;
};

// Sends the message boxes that `module` shows through its import of
// MessageBoxA to the current messenger. False if it imports none.
bool CatchMessageBoxes(HMODULE module);

// A path given in UTF-8, as Windows writes it; a Unix path (starting with
// '/') is on drive Z:, as Wine shows it.
std::wstring WindowsPath(const std::string& path);

#endif
