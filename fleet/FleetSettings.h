#pragma once
#include <string>

// The [fleet] section of the station config: where the records go besides the local
// store. Without a database nothing is delivered and nothing changes.
struct FleetSettings {
    static constexpr const char kSection[] = "fleet";
    static constexpr const char kDatabaseKey[] = "database";  // a libpq connection string or URI
    static constexpr const char kStationKey[] = "station";    // default: the host name

    std::string database;  // never printed or logged as it is (fleet/ConnInfoMask.h)
    std::string station;

    bool Configured() const { return !database.empty(); }
};

// The machine's host name (gethostname: no name service is asked); "station" when the
// machine has none.
std::string DefaultFleetStation();
