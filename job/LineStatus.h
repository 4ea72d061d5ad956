#pragma once
#include <array>

// What a line's status image shows. The values are the image numbers the fronts draw
// and the order of the status names the console prints.
enum class LineStatus : int {
    Ready = 0,
    Running = 1,
    Pass = 2,
    Fail = 3,
    Searching = 4,
    // A job the operator stopped (this station's own status: the verdict of a STOP).
    Stopped = 5,
};

// The result a job hands to its end step; it decides the status image and what is done
// with the card afterwards.
// The printed name of a status (console events, test records); null for a value outside
// the named ones.
constexpr const char* LineStatusName(LineStatus status) {
    switch (status) {
        case LineStatus::Ready: return "Ready";
        case LineStatus::Running: return "Running";
        case LineStatus::Pass: return "Pass";
        case LineStatus::Fail: return "Fail";
        case LineStatus::Searching: return "Searching";
        case LineStatus::Stopped: return "Stopped";
    }
    return nullptr;
}

enum class JobResult : int {
    Success = 0,
    SuccessToo = 1,       // treated as success
    FailReset = 2,        // failure; the station resets the card
    Fail = 3,             // failure; nothing more is done
    FailPassesReset = 4,  // the download passes failed; the station resets the card
    FailAskReset = 5,     // failure; the operator resets a card left in its downloader
};

// Operation modes of a line (the mode radios, numbered as the radios are ordered).
enum class OperationMode : int {
    Download = 1,
    Repair = 2,
    BackupNv = 3,
    RestoreNv = 4,
};

// The modes in the order of a line's mode radios.
inline constexpr std::array<OperationMode, 4> kOperationModes{OperationMode::Download, OperationMode::Repair,
                                                              OperationMode::BackupNv, OperationMode::RestoreNv};
