/*
 * Finds the COM ports of the attached cards by reading the registry. Each driver service's Enum
 * key holds a Count and instance paths in values named "0", "1" and so on, and each instance's
 * Device Parameters key holds its PortName. FindFamilyInstance picks one instance per family,
 * ReadInstancePort turns its PortName into a number, and LookUpLinePorts combines the two families
 * into a line's DIAG and DATA ports. FindLinePorts and ListCardLocations refresh the registry
 * before reading; LookUpLinePorts and ListDiagLocations read it as it stands.
 */
#include "device/PortDiscovery.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "device/LocationOrder.h"
#include "platform/RegistryKeys.h"
#include "platform/RegistrySource.h"

namespace {

// Size of the buffers the lookup reads strings into.
constexpr size_t kValueBufferBytes = 1024;
// No driver serves this many devices; a larger "Count" is not scanned further.
constexpr uint32_t kMaxScannedInstances = 256;

// Reads a leading decimal number as atoi does: blanks, an optional sign, then digits up to the
// first other character. While digits are read the value saturates at INT32_MAX + 1, so
// "-2147483648" gives INT32_MIN exactly and "99999999999" clamps to INT32_MAX.
int32_t AtoiLike(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

const std::vector<std::string>& ModemFamilyServices() {
    static const std::vector<std::string> services = {"TXRusbmdm6k", "MIRAusbmdm6k", "qcusbmdm6k",
                                                      "DIDOVeriZurausbmdm6k", "DIDOVeriZurausbnmea"};
    return services;
}

const std::vector<std::string>& SerialFamilyServices() {
    static const std::vector<std::string> services = {"TXRusbser6k", "MIRAusbser6k", "qcusbser6k",
                                                      "DIDOVeriZurausbser6k"};
    return services;
}

bool FindFamilyInstance(Registry& registry, const std::vector<std::string>& services, const std::string& location,
                        std::string& instancePath, const std::vector<std::string>& boundElsewhere) {
    // With a location, only instances at exactly that location qualify; without one, any instance
    // whose location is not in boundElsewhere qualifies.
    auto eligible = [&](const std::string& path) {
        const std::string at = InstanceLocation(path);
        if (!location.empty()) return at == location;
        return std::find(boundElsewhere.begin(), boundElsewhere.end(), at) == boundElsewhere.end();
    };
    for (const std::string& service : services) {
        // A key that does not open fails its first read: every line searches each second,
        // so no read is spent on looking for the key first.
        const std::string key = ServiceEnumKey(service);
        uint32_t count = 0;
        if (!registry.ReadDword(key, "Count", count)) continue;
        if (location.empty() && boundElsewhere.empty()) {
            // A Count of 0 asks for the value "-1", which never exists.
            std::string name = std::to_string(static_cast<int32_t>(count - 1u));
            // Only this one value is tried per service; a failed read moves on to the next service
            // in the list.
            if (registry.ReadString(key, name, instancePath, kValueBufferBytes)) return true;
            continue;
        }
        uint32_t scanned = 0;
        // Scans from the newest value downward, stops at the first eligible one and reads at most
        // kMaxScannedInstances values: with Count 300 that is values 299 down to 44.
        for (uint32_t i = count; i > 0 && scanned < kMaxScannedInstances; --i, ++scanned) {
            std::string path;
            if (registry.ReadString(key, std::to_string(i - 1), path, kValueBufferBytes) && eligible(path)) {
                instancePath = std::move(path);
                return true;
            }
        }
    }
    return false;
}

bool ReadInstancePort(Registry& registry, const std::string& instancePath, int32_t& port) {
    const std::string key = InstanceParametersKey(instancePath);
    std::string name;
    if (!registry.ReadString(key, "PortName", name, kValueBufferBytes)) return false;
    // The first three characters are dropped, so "COM7" gives 7. A name of three characters or
    // fewer gives 0 and still returns true.
    port = AtoiLike(name.size() > 3 ? name.substr(3) : std::string());
    return true;
}

bool FindLinePorts(Registry& registry, const std::string& location, int32_t& diagPort, int32_t& dataPort,
                   const std::vector<std::string>& boundElsewhere) {
    registry.Refresh();
    return LookUpLinePorts(registry, location, diagPort, dataPort, boundElsewhere);
}

bool LookUpLinePorts(Registry& registry, const std::string& location, int32_t& diagPort, int32_t& dataPort,
                     const std::vector<std::string>& boundElsewhere) {
    std::string instance;
    int32_t number = 0;
    // A failure in the DATA lookup is ignored and leaves dataPort unchanged; instance and number
    // are reused for the DIAG lookup below.
    if (FindFamilyInstance(registry, ModemFamilyServices(), location, instance, boundElsewhere) &&
        ReadInstancePort(registry, instance, number))
        dataPort = number;
    if (!FindFamilyInstance(registry, SerialFamilyServices(), location, instance, boundElsewhere)) return false;
    if (!ReadInstancePort(registry, instance, number)) return false;
    diagPort = number;
    return true;
}

bool FindLinePorts(const std::string& location, int32_t& diagPort, int32_t& dataPort,
                   const std::vector<std::string>& boundElsewhere) {
    return FindLinePorts(*StationRegistry(), location, diagPort, dataPort, boundElsewhere);
}

std::vector<std::string> ListDiagLocations(Registry& registry) {
    std::vector<std::string> locations;
    // Lists only the serial family, from value "0" upward with the same cap, so only cards that
    // show a DIAG port appear.
    for (const std::string& service : SerialFamilyServices()) {
        const std::string key = ServiceEnumKey(service);
        uint32_t count = 0;
        if (!registry.ReadDword(key, "Count", count)) continue;
        for (uint32_t i = 0; i < count && i < kMaxScannedInstances; ++i) {
            std::string path;
            // An empty location would stand for "any card" in a lookup: such an entry is no card's.
            if (!registry.ReadString(key, std::to_string(i), path, kValueBufferBytes)) continue;
            std::string location = InstanceLocation(path);
            if (!location.empty()) locations.push_back(std::move(location));
        }
    }
    // Sorting without repeats gives each card once, even when several services or instances share
    // its location.
    return InLocationOrder(std::move(locations));
}

std::vector<CardLocation> ListCardLocations(Registry& registry) {
    registry.Refresh();
    std::vector<CardLocation> cards;
    // Adds each readable instance to the card at its location and creates the card when it is
    // first met; an empty location is grouped like any other.
    auto scanFamily = [&](const std::vector<std::string>& services, bool serial) {
        for (const std::string& service : services) {
            const std::string key = ServiceEnumKey(service);
            uint32_t count = 0;
            if (!registry.ReadDword(key, "Count", count)) continue;
            for (uint32_t i = 0; i < count && i < kMaxScannedInstances; ++i) {
                CardPortEntry entry;
                if (!registry.ReadString(key, std::to_string(i), entry.instancePath, kValueBufferBytes)) continue;
                entry.service = service;
                entry.serialFamily = serial;
                // The result is ignored: an unreadable PortName leaves the entry's port at its
                // default of 0.
                ReadInstancePort(registry, entry.instancePath, entry.port);
                std::string location = InstanceLocation(entry.instancePath);
                CardLocation* card = nullptr;
                for (auto& c : cards) {
                    if (c.location == location) card = &c;
                }
                if (card == nullptr) {
                    cards.push_back(CardLocation{location, {}});
                    card = &cards.back();
                }
                card->ports.push_back(std::move(entry));
            }
        }
    };
    // The serial family is scanned first, so within each card the DIAG entries come before the
    // DATA entries.
    scanFamily(SerialFamilyServices(), true);
    scanFamily(ModemFamilyServices(), false);
    return cards;
}
