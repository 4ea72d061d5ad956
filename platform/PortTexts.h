#pragma once
#include <string>

#include "platform/Language.h"

// Texts of the port layer that reach the operator: why a card's port cannot be opened.
namespace port_text {

// A port another program (or another line of this station) holds open; %s is the
// port's name ("COM5").
inline constexpr BilingualText kPortInUse{"%s is in use by another program", "%s 正被其他程序占用"};

inline std::string PortInUse(const std::string& portName, Language language = Language::English) {
    const std::string format = kPortInUse.In(language);
    const size_t at = format.find("%s");
    return format.substr(0, at) + portName + format.substr(at + 2);
}

}  // namespace port_text
