#pragma once
#include "app/StationConfig.h"
#include "fleet/FleetSettings.h"
#include "platform/Language.h"

// The [fleet] section of the station config; the station name defaults to the host name.
FleetSettings FleetSettingsOf(const StationConfig& config);

// The desktop's status bar text for the delivery's state: connected or not, and the
// entries still pending.
std::string FleetStatusText(bool connected, size_t pending, Language language);
