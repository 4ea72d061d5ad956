#pragma once
#include "nv/NvHandling.h"

// Who answers whether an NV restore may put a backup into a card whose IMEI is not the
// backup's or that has no valid IMEI: the operator in a message box (default No, the
// desktop), or the command line's option.
enum class OtherImeiRestore { kAskOperator, kAccept, kRefuse };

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
    OtherImeiRestore otherImeiRestore = OtherImeiRestore::kAskOperator;
};
