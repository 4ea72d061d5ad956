#pragma once
#include "app/StationConfig.h"
#include "fleet/FleetSettings.h"

// The [fleet] section of the station config; the station name defaults to the host name.
FleetSettings FleetSettingsOf(const StationConfig& config);
