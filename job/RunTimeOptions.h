#pragma once
#include "nv/NvHandling.h"

// Options that start from these values on every run and are never stored.
struct RunTimeOptions {
    NvHandling nvHandling = NvHandling::RfAndImei;
    bool eraseBootArea = true;
    bool versionCheck = true;
    bool saveLockInfo = true;
    bool pcUiVersionEqual = false;
    bool autorunAfterUpgrade = false;
    bool downloadEfs = true;
    // Set when the release has no cefs_apps.mbn (one efs.mbn).
    bool singleEfsImage = false;
};
