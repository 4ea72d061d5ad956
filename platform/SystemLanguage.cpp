/*
 * Picks Chinese only when the first non-empty of LC_ALL, LC_MESSAGES and LANG begins with "zh_CN";
 * e.g. "zh_TW.UTF-8" gives English.
 */
#include "platform/SystemLanguage.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

Language SystemLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return std::strncmp(value, "zh_CN", 5) == 0 ? Language::Chinese : Language::English;
    }
    return Language::English;
}
