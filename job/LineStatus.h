#pragma once

// What a line's status image shows.
enum LineStatus : int {
    kStatusReady = 0,
    kStatusRunning = 1,
    kStatusPass = 2,
    kStatusFail = 3,
    kStatusSearching = 4,
};

// The result a job hands to its end step; it decides the status image and what is done
// with the card afterwards.
enum JobResult : int {
    kResultSuccess = 0,
    kResultSuccessToo = 1,       // treated as success
    kResultFailReset = 2,        // failure; the station resets the card
    kResultFail = 3,             // failure; nothing more is done
    kResultFailPassesReset = 4,  // the download passes failed; the station resets the card
    kResultFailAskReset = 5,     // failure; the operator resets a card left in its downloader
};

// Operation modes of a line (the mode radios).
enum OperationMode : int {
    kModeDownload = 1,
    kModeRepair = 2,
    kModeBackupNv = 3,
    kModeRestoreNv = 4,
};
