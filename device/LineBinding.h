#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SysfsPortScan.h"

// Line binding: a line may be bound to the location of one card (the last segment of
// the card's device instance paths, the USB device path such as "1-1.3" for a real
// card), for fixed hub ports. A bound line's port lookup considers only the instances at
// its location; an unbound line takes a present card that is bound to no line and held
// by no other line, the first in location order (device/LocationClaims.h), so that cards
// plugged into a station without bindings fill its lines one each. The binding is kept in
// the station config:
//
//   [lineBindings]
//   line1 = 1-1.3
//
// and the USB id table of the sysfs backend beside it:
//
//   [usbPorts]
//   05C6:6000:00 = diag
//   05C6:6000:02 = modem
inline constexpr char kLineBindingSection[] = "lineBindings";
inline constexpr char kUsbPortSection[] = "usbPorts";

// "line1" for line index 0.
inline std::string LineBindingKey(int lineIndex) { return "line" + std::to_string(lineIndex + 1); }

// A location an operator may bind to: letters, digits, ".", "-", "_", ":".
inline bool IsValidLocation(const std::string& location) { return IsPlainLocation(location); }

// A line with a DIAG port or a binding is configured: its device watch runs and
// Start All includes it, even while a bound line has not found its port yet.
inline bool LineIsConfigured(int32_t diagPort, const std::string& location) {
    return diagPort != 0 || !location.empty();
}

// The lines whose device watch runs from the station's start: every line whose panel is
// shown (the first visibleLines) and every configured one.
inline bool LineIsWatched(int lineIndex, int visibleLines, int32_t diagPort, const std::string& location) {
    return lineIndex < visibleLines || LineIsConfigured(diagPort, location);
}

// The locations bound to lines other than lineIndex (of lineCount), which an unbound
// line never takes: two lines never drive one card. boundLocationOf(i) is line i's
// binding, empty when unbound.
template <typename BoundLocationOf>
std::vector<std::string> LocationsBoundElsewhere(int lineIndex, int lineCount, BoundLocationOf boundLocationOf) {
    std::vector<std::string> locations;
    for (int i = 0; i < lineCount; ++i) {
        if (i == lineIndex) continue;
        std::string location = boundLocationOf(i);
        if (!location.empty()) locations.push_back(std::move(location));
    }
    return locations;
}
