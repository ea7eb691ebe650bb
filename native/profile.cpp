// The native build's GetPrivateProfileIntA: just what the native tests set
// up, plain files of "[section]" lines and "key=number" lines, named with
// backslashes as the plugin names them. What the Windows API's reader makes
// of anything else is tried under Wine.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "native/windows_standin.h"

uint32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue, const char* fileName) {
    std::string path = fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr) return static_cast<uint32_t>(defaultValue);
    const std::string header = std::string("[") + section + "]";
    const std::string assignment = std::string(key) + "=";
    uint32_t value = static_cast<uint32_t>(defaultValue);
    bool inSection = false;
    char line[256];
    while (fgets(line, sizeof line, file) != nullptr) {
        std::string text = line;
        text.erase(text.find_last_not_of("\r\n") + 1);
        if (!text.empty() && text[0] == '[') {
            inSection = text == header;
        } else if (inSection && text.compare(0, assignment.size(), assignment) == 0) {
            value = static_cast<uint32_t>(strtol(text.c_str() + assignment.size(), nullptr, 10));
            break;
        }
    }
    fclose(file);
    return value;
}
