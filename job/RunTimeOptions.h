#pragma once
#include <cstdint>

// Options that start from these values on every run and are never stored.
struct RunTimeOptions {
    // 0 no backup and restore, 1 RF parameters only, 2 RF parameters and IMEI,
    // 3 no backup, load the default NV file.
    int32_t nvHandling = 2;
    int32_t eraseBootArea = 1;
    int32_t versionCheck = 1;
    int32_t saveLockInfo = 1;
    int32_t pcUiVersionEqual = 0;
    int32_t autorunAfterUpgrade = 0;
    int32_t downloadEfs = 1;
    // 1 when the release has no cefs_apps.mbn (one efs.mbn), 0 when it has one.
    int32_t singleEfsImage = 0;
};
