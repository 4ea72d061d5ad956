#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Which interface of which USB device is a card's DIAG port and which its modem
// (DATA) port: the table the sysfs port discovery uses to tell them apart. Entries
// are written "VVVV:PPPP:II" (hexadecimal vendor id, product id and interface number,
// or "*" for any interface) with the role "diag", "modem" or "none". Interfaces
// without an entry (for example a card's NMEA port) are not card ports.
enum class UsbPortRole { None, Diag, Modem };

struct UsbPortRule {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = -1;  // -1: any interface
    UsbPortRole role = UsbPortRole::None;
};

class UsbPortTable {
public:
    // The Qualcomm-based cards the station knows without configuration.
    static UsbPortTable Defaults();

    // Adds an entry or replaces the one with the same ids; false with a reason when
    // the text is malformed.
    bool Set(const std::string& ids, const std::string& role, std::string& error);
    void Set(const UsbPortRule& rule);
    // The defaults with the configured entries applied in order; malformed ones are
    // skipped and described in errors.
    static UsbPortTable WithEntries(const std::vector<std::pair<std::string, std::string>>& entries,
                                    std::vector<std::string>& errors);

    // An exact interface entry wins over a "*" entry.
    UsbPortRole RoleOf(uint16_t vendorId, uint16_t productId, int interfaceNumber) const;
    // Every vendor/product pair with a DIAG or modem entry.
    std::vector<std::pair<uint16_t, uint16_t>> Devices() const;
    // Devices() as "VVVV:PPPP,VVVV:PPPP" (what the tool programs take in MCDL_USB_IDS).
    std::string DeviceList() const;
    const std::vector<UsbPortRule>& Rules() const { return rules_; }

    static std::string FormatIds(const UsbPortRule& rule);  // "05C6:6000:00"
    static const char* RoleName(UsbPortRole role);

private:
    std::vector<UsbPortRule> rules_;
};
