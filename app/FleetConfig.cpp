/*
 * Reads the fleet settings from the station config and formats the fleet status text.
 */
#include "app/FleetConfig.h"

#include "fleet/FleetTexts.h"
#include "platform/TextFormat.h"

FleetSettings FleetSettingsOf(const StationConfig& config) {
    FleetSettings fleet;
    fleet.database = config.GetString(FleetSettings::kSection, FleetSettings::kDatabaseKey, "");
    fleet.station = config.GetString(FleetSettings::kSection, FleetSettings::kStationKey, "");
    // A missing or empty station key falls back to DefaultFleetStation.
    if (fleet.station.empty()) fleet.station = DefaultFleetStation();
    return fleet;
}

std::string FleetStatusText(bool connected, size_t pending, Language language) {
    // Picks the connected or not-connected text in the given language and fills in the pending
    // count.
    return StringPrintf((connected ? kFleetConnected : kFleetNotConnected).In(language), pending);
}
