#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Key names under which drivers list the device instances they serve and under which
// each instance records its COM port name.
inline std::string ServiceEnumKey(const std::string& service) {
    return "SYSTEM\\CurrentControlSet\\Services\\" + service + "\\Enum";
}

inline std::string InstanceParametersKey(const std::string& instancePath) {
    return "SYSTEM\\CurrentControlSet\\Enum\\" + instancePath + "\\Device Parameters";
}

inline std::string InstanceKey(const std::string& instancePath) {
    return "SYSTEM\\CurrentControlSet\\Enum\\" + instancePath;
}

// The instance path of one interface of a USB device; its last segment is the
// device's location, which stays the same while the device re-enumerates.
inline std::string UsbInstancePath(uint16_t vendorId, uint16_t productId, int interfaceNumber,
                                   const std::string& location) {
    char head[64];
    if (interfaceNumber < 0)
        std::snprintf(head, sizeof head, "USB\\VID_%04X&PID_%04X\\", vendorId, productId);
    else
        std::snprintf(head, sizeof head, "USB\\VID_%04X&PID_%04X&MI_%02X\\", vendorId, productId,
                      interfaceNumber & 0xFF);
    return head + location;
}

// The location of an instance: the text after its last backslash.
inline std::string InstanceLocation(const std::string& instancePath) {
    size_t slash = instancePath.rfind('\\');
    return slash == std::string::npos ? instancePath : instancePath.substr(slash + 1);
}
