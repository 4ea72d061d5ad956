#include "app/FleetConfig.h"

FleetSettings FleetSettingsOf(const StationConfig& config) {
    FleetSettings fleet;
    fleet.database = config.GetString(FleetSettings::kSection, FleetSettings::kDatabaseKey, "");
    fleet.station = config.GetString(FleetSettings::kSection, FleetSettings::kStationKey, "");
    if (fleet.station.empty()) fleet.station = DefaultFleetStation();
    return fleet;
}
