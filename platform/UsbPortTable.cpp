/*
 * Holds USB port rules in insertion order, one per vendor, product and interface key; Set replaces
 * any rule with the same key, and its text form parses "VVVV:PPPP:II" ids and a role name before
 * storing. WithEntries lays configured entries over Defaults, then RoleOf answers per interface
 * while Devices and DeviceList list the pairs that have a real role.
 */
#include "platform/UsbPortTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Strips only spaces and tabs from both ends; an all-blank text gives an empty string, and "  ab "
// keeps offsets 2 to 3.
std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Rejects empty text, text longer than maxDigits and any non-hex character, so value never exceeds
// maxDigits hex digits; "05c6" gives 0x05C6.
bool ParseHex(const std::string& text, size_t maxDigits, unsigned& value) {
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return true;
}

}  // namespace

UsbPortTable UsbPortTable::Defaults() {
    UsbPortTable table;
    // Qualcomm's MSM composite device as the cards show it in their normal firmware
    // and in the downloader: DIAG on interface 0, NMEA on 1, modem on 2.
    table.Set(UsbPortRule{0x05C6, 0x6000, 0, UsbPortRole::Diag});
    table.Set(UsbPortRule{0x05C6, 0x6000, 2, UsbPortRole::Modem});
    return table;
}

// The interface number is part of the key, so a "*" rule (-1) and an exact rule for the same
// device live side by side.
void UsbPortTable::Set(const UsbPortRule& rule) {
    for (auto& r : rules_) {
        if (r.vendorId == rule.vendorId && r.productId == rule.productId && r.interfaceNumber == rule.interfaceNumber) {
            r.role = rule.role;
            return;
        }
    }
    rules_.push_back(rule);
}

bool UsbPortTable::Set(const std::string& idsText, const std::string& roleText, std::string& error) {
    std::string ids = Trim(idsText);
    size_t first = ids.find(':');
    size_t second = first == std::string::npos ? std::string::npos : ids.find(':', first + 1);
    unsigned vendor = 0, product = 0, iface = 0;
    UsbPortRule rule;
    // For "05C6:6000:02" first is 4 and second is 9; a missing second colon, or a bad vendor or
    // product, fails here.
    if (second == std::string::npos || !ParseHex(ids.substr(0, first), 4, vendor) ||
        !ParseHex(ids.substr(first + 1, second - first - 1), 4, product)) {
        error = "\"" + idsText + "\" is not VVVV:PPPP:II (hexadecimal vendor, product and interface)";
        return false;
    }
    // Everything after the second colon is the interface, so "05C6:6000:02:01" gives "02:01" and
    // is refused.
    std::string ifaceText = ids.substr(second + 1);
    if (ifaceText == "*") {
        rule.interfaceNumber = -1;
    } else if (ParseHex(ifaceText, 2, iface)) {
        rule.interfaceNumber = static_cast<int>(iface);
    } else {
        error = "\"" + idsText + "\": the interface number must be hexadecimal (00 to FF) or *";
        return false;
    }
    // Role names match case-insensitively after trimming, so " Diag " counts as diag.
    std::string role = Lower(Trim(roleText));
    if (role == "diag") {
        rule.role = UsbPortRole::Diag;
    } else if (role == "modem") {
        rule.role = UsbPortRole::Modem;
    } else if (role == "none") {
        rule.role = UsbPortRole::None;
    } else {
        error = "\"" + roleText + "\" for " + idsText + " is not diag, modem or none";
        return false;
    }
    rule.vendorId = static_cast<uint16_t>(vendor);
    rule.productId = static_cast<uint16_t>(product);
    Set(rule);
    return true;
}

UsbPortTable UsbPortTable::WithEntries(const std::vector<std::pair<std::string, std::string>>& entries,
                                       std::vector<std::string>& errors) {
    // Entries apply after the defaults and in order, so a later entry with the same ids replaces
    // an earlier one or a default.
    UsbPortTable table = Defaults();
    for (const auto& [ids, role] : entries) {
        std::string error;
        if (!table.Set(ids, role, error)) errors.push_back(error);
    }
    return table;
}

UsbPortRole UsbPortTable::RoleOf(uint16_t vendorId, uint16_t productId, int interfaceNumber) const {
    const UsbPortRule* any = nullptr;
    for (const auto& r : rules_) {
        if (r.vendorId != vendorId || r.productId != productId) continue;
        // An exact match returns at once; a "*" rule is only kept as a fallback, so it loses even
        // when listed before the exact one.
        if (r.interfaceNumber == interfaceNumber) return r.role;
        if (r.interfaceNumber < 0) any = &r;
    }
    return any ? any->role : UsbPortRole::None;
}

std::vector<std::pair<uint16_t, uint16_t>> UsbPortTable::Devices() const {
    std::vector<std::pair<uint16_t, uint16_t>> devices;
    for (const auto& r : rules_) {
        // A pair appears once, in the order of its first DIAG or modem rule; rules set to none do
        // not add it.
        if (r.role == UsbPortRole::None) continue;
        std::pair<uint16_t, uint16_t> id{r.vendorId, r.productId};
        if (std::find(devices.begin(), devices.end(), id) == devices.end()) devices.push_back(id);
    }
    return devices;
}

std::string UsbPortTable::DeviceList() const {
    std::string list;
    for (const auto& [vendor, product] : Devices()) {
        char text[16];
        std::snprintf(text, sizeof text, "%04X:%04X", vendor, product);
        list += (list.empty() ? "" : ",") + std::string(text);
    }
    return list;
}

std::string UsbPortTable::FormatIds(const UsbPortRule& rule) {
    char text[32];
    // An interface of -1 prints as "*", matching the text that Set accepts.
    if (rule.interfaceNumber < 0)
        std::snprintf(text, sizeof text, "%04X:%04X:*", rule.vendorId, rule.productId);
    else
        std::snprintf(text, sizeof text, "%04X:%04X:%02X", rule.vendorId, rule.productId, rule.interfaceNumber);
    return text;
}

const char* UsbPortTable::RoleName(UsbPortRole role) {
    switch (role) {
        case UsbPortRole::Diag: return "diag";
        case UsbPortRole::Modem: return "modem";
        case UsbPortRole::None: break;
    }
    return "none";
}
