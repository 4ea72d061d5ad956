#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "download/DiagLink.h"
#include "job/LineSettings.h"
#include "job/LineStatus.h"
#include "link/AtChannel.h"
#include "records/UpgradeRecord.h"

// cardPresence values.
inline constexpr int32_t kNoDiagPort = 0;       // no DIAG port configured
inline constexpr int32_t kNoCardAnswering = 1;  // a port, but no card answering
inline constexpr int32_t kCardAnswers = 2;

// One line of the document: the settings half (stored in the settings file) and the
// job-time half (never stored), with the line's DIAG link and AT channel. Between jobs
// the line's device watch touches the job-time half, during a job the job thread; the
// hand-over between them (the watch pauses before the job starts) orders the accesses.
struct LineContext {
    // The line's link and AT channel stop on the line's stop request.
    LineContext() {
        link.SetStopFlag(&stopRequested);
        at.SetStopFlag(&stopRequested);
    }

    LineSettings settings;

    // Set from the line's START until its release.
    std::atomic<bool> busy{false};
    // The stop button's request. Every wait of a job obeys it within a fraction of a
    // second: the pauses, the lock and port waits, and the exchanges of the line's link
    // and AT channel (which then wait for no reply).
    std::atomic<bool> stopRequested{false};
    std::atomic<int32_t> cardPresence{kNoDiagPort};
    // What the line's phone box shows: "NULL", "No Phone", a probe text or the card's
    // first version string.
    std::string phoneText;
    // Run-time choice of the line (its mode radios).
    OperationMode operationMode = OperationMode::Download;

    // ---- card state (the probe, the mode switch, the device watch) ----
    bool inDmssMode = false;    // the card was last met in the DMSS downloader
    bool inLoaderMode = false;  // the card was last met running the streaming RAM loader
    // The nine version slots of the card (slot k at offset 1 + 31·k); slot 1 is the
    // inner version name, slot 8 the release version.
    std::array<uint8_t, diag_packet::kVersionBlockSize> versionBlock{};
    std::array<uint8_t, diag_packet::kBuildTextSize> buildText{};
    // The downloader's parameter block (fetched as a check only).
    std::array<uint8_t, 212> loaderParams{};
    // Version slot 8 as the last version read found it.
    std::string cardVersionText;
    // The IMEI the last IMEI check read (15 digits).
    std::string imeiText;

    // ---- download job ----
    bool jobFinished = false;                 // set after a download job ended with success
    uint32_t jobStartMs = 0;                  // Clock tick when the checks of the card passed
    std::array<uint8_t, 128> nvItem22Data{};  // NV item 22 as the card delivered it
    std::array<uint8_t, 50> nvItem22{};       // its first 50 bytes, 22 to 49 zeroed
    bool nvItem22Kept = false;
    std::array<uint8_t, 128> locationRecord{};
    // The line's upgrade record, cleared at the start of every download job: a field the
    // job cannot learn from its card stays empty.
    UpgradeRecord upgradeRecord;
    // Set when the job's record could not be written: the text the station shows once
    // the job has ended (never while the record lock is held); empty otherwise.
    std::string recordFailure;

    // ---- the line's ports ----
    DiagLink link;
    AtChannel at;
};
