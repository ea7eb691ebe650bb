#include "standin_host/linked_plugin.h"

#include "host/plugin.h"

#ifdef _WIN32
#include "standin_host/windows_messenger.h"
#else
#include "native/windows_standin.h"
#endif

messenger::Exports LinkedPlugin() {
    DllEntryPoint(LinkedModule, 1, nullptr);  // DLL_PROCESS_ATTACH
#ifdef _WIN32
    // The plugin's code calls MessageBoxA through this program's imports.
    static const bool caught = CatchMessageBoxes(GetModuleHandleA(nullptr));
    (void)caught;
#else
    messageBoxHandler = [](void* owner, const char* text, const char* caption, uint32_t style) {
        return Messenger::Current()->ShowMessageBox(owner, text, caption, style);
    };
#endif
    // The same functions the DLL exports; the messenger calls them through
    // its own view of their types, as across the DLL's boundary.
    return {reinterpret_cast<decltype(messenger::Exports::getPluginInfo)>(&GetPluginInfo),
            reinterpret_cast<decltype(messenger::Exports::loadPlugin)>(&LoadPlugin),
            reinterpret_cast<decltype(messenger::Exports::unloadPlugin)>(&UnloadPlugin)};
}
