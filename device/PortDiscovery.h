#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Registry.h"

// Finding a card's COM ports in the registry: each driver service lists the device
// instances it serves ("Count" and the numbered values under its Enum key), each
// instance names its port in "PortName".

// The driver services searched, in order: the modem family gives the DATA port, the
// serial family the DIAG port.
const std::vector<std::string>& ModemFamilyServices();
const std::vector<std::string>& SerialFamilyServices();

// The instance lookup for one family: the first service in list order that yields an
// instance. Unbound (empty location): the value named Count - 1 ("%d"), the most
// recently listed instance; with locations bound to other lines, the most recently
// listed instance at none of them, so an unbound line never takes another line's card.
// Bound: the most recently listed instance whose last path segment is the location,
// so each line finds its own card among several.
bool FindFamilyInstance(Registry& registry, const std::vector<std::string>& services, const std::string& location,
                        std::string& instancePath, const std::vector<std::string>& boundElsewhere = {});

// "PortName" of the instance's "Device Parameters" key, after its first three
// characters ("COM"), read as atoi does (leading digits; none gives 0).
bool ReadInstancePort(Registry& registry, const std::string& instancePath, int32_t& port);

// A line's port lookup. Stores the DATA port when the modem family yields one (any
// failure there is silent), then the DIAG port; returns true when the DIAG port was
// found and stored. A port not found keeps its previous value. location is the line's
// binding (empty for an unbound line); boundElsewhere the locations other lines are
// bound to, which an unbound line passes over. Opens no port and talks to no device.
bool FindLinePorts(Registry& registry, const std::string& location, int32_t& diagPort, int32_t& dataPort,
                   const std::vector<std::string>& boundElsewhere = {});
// The same on the process's registry (StationRegistry()).
bool FindLinePorts(const std::string& location, int32_t& diagPort, int32_t& dataPort,
                   const std::vector<std::string>& boundElsewhere = {});
// FindLinePorts without bringing the registry up to date first: for a caller that has
// just done so and read the registry already (the station's line choice).
bool LookUpLinePorts(Registry& registry, const std::string& location, int32_t& diagPort, int32_t& dataPort,
                     const std::vector<std::string>& boundElsewhere = {});

// The locations of the cards whose DIAG port is listed now, each once, in location order
// (device/LocationOrder.h). Reads the registry as it is, without a refresh.
std::vector<std::string> ListDiagLocations(Registry& registry);

// Every card present: the locations of all instances listed by the services of both
// families, in the order first met, with their ports.
struct CardPortEntry {
    std::string service;
    bool serialFamily = false;  // true: a DIAG port; false: a DATA port
    std::string instancePath;
    int32_t port = 0;  // 0 when "PortName" cannot be read
};
struct CardLocation {
    std::string location;
    std::vector<CardPortEntry> ports;
};
std::vector<CardLocation> ListCardLocations(Registry& registry);
