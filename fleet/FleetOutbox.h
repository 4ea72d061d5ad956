#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fleet/FleetRecord.h"
#include "records/UpgradeRecord.h"

// The outbox of the fleet delivery, FleetOutbox/ in the system directory: one file per
// record not yet confirmed by the database, named by the station's sequence number
// (twenty digits, ".rec"), and the counter that hands those numbers out ("sequence").
//
// Add is called under the record lock right after the record went into the local store,
// so the numbers follow the local store's order, also between a desktop and a
// command-line station on one system directory. The counter is advanced (and synced)
// before the entry is written, and an entry never replaces a file of the same name: a
// crash between the two leaves a gap in the numbers, never two records under one number.
// Entries are written to a temporary file, synced, renamed into place and the directory
// synced, so after a crash an entry is either whole or absent.
class FleetOutbox {
public:
    static constexpr const char kDirectoryName[] = "FleetOutbox";
    static std::string DirectoryIn(const std::string& systemDir) { return systemDir + "/" + kDirectoryName; }

    FleetOutbox(std::string directory, std::string station);

    // Writes the record's entry; false, with the reason in problem, when it could not be.
    bool Add(int line, const UpgradeRecord& record, const std::string& recordLine, std::string* problem = nullptr);
    // Called after every entry written (the delivery's wake-up); set before any job runs.
    void SetAddedHook(std::function<void()> hook) { addedHook_ = std::move(hook); }

    // The pending entries' numbers, lowest first.
    std::vector<uint64_t> Pending() const;
    std::optional<FleetRecord> Read(uint64_t seq, std::string* problem = nullptr) const;
    // Removes a delivered entry (and syncs the directory).
    bool Remove(uint64_t seq);
    // Renames an entry that cannot be read to "<name>.bad": it is kept for a person to
    // look at and no longer holds up the ones after it.
    bool SetAside(uint64_t seq);

    // The last delivery as "<seq> <time>", kept in a file so that `mcdl fleet status`
    // can tell it; empty when none is known.
    void NoteDelivered(uint64_t seq, const std::string& when);
    std::string LastDelivery() const;

    const std::string& Directory() const { return directory_; }
    const std::string& Station() const { return station_; }

private:
    std::string EntryPath(uint64_t seq) const;
    // The next number to hand out: the counter, but never at or below an entry still
    // pending or the last one delivered (a lost or damaged counter file must not hand a
    // number out twice).
    uint64_t NextSequence() const;
    uint64_t LastDeliveredSequence() const;

    std::string directory_;
    std::string station_;
    std::function<void()> addedHook_;
    mutable std::mutex mutex_;
};

// Syncs a directory, so that a rename or removal in it survives a crash.
bool SyncDirectory(const std::string& directory);
