#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "app/LineSettings.h"

// cardPresence values.
inline constexpr int32_t kNoDiagPort = 0;      // no DIAG port configured
inline constexpr int32_t kNoCardAnswering = 1; // a port, but no card answering
inline constexpr int32_t kCardAnswers = 2;

// One line of the document: the settings half (stored in the settings file) and the
// job-time half (never stored). The jobs add their own job-time fields here.
struct LineContext {
    LineSettings settings;

    // 1 while a job runs on the line.
    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> cardPresence{kNoDiagPort};
    // What the line's phone box shows: "NULL", "No Phone" or the card's version.
    std::string phoneText;
    // Run-time choice of the line: 1 Download, 2 Repair, 3 Backup NV, 4 Restore NV.
    int32_t operationMode = 1;
};
