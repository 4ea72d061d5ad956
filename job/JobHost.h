#pragma once
#include <mutex>
#include <string>

#include "job/LineContext.h"
#include "job/LinePanel.h"
#include "job/RunTimeOptions.h"
#include "platform/Language.h"

class FleetOutbox;
class RecordLock;
class UpgradeCounters;
class UpgradeRecordStore;

// What the line steps, the jobs and the job end need from the station: the line
// records, the panel, the port lookup, the shared locks, the options and the records.
// The view core implements it on top of the document; tests can too.
class JobHost : public LinePanel {
public:
    // The line record (settings half and job-time half, with the line's DIAG link and
    // AT channel).
    virtual LineContext& Line(int line) = 0;

    // The registry lookup of the line's ports: true when the DIAG port was found (and
    // stored in the line's settings with the DATA port).
    virtual bool FindLinePorts(int line) = 0;

    // One line at a time sends its card into the downloader and starts its RAM loader.
    virtual std::mutex& ModeSwitchLock() = 0;

    // Options read by the jobs: a job's host answers with the values of the job's START,
    // never with values the interface thread may be changing meanwhile.
    virtual Language TextLanguage() const = 0;  // the language the operator chose
    virtual bool ActionLogOn() const = 0;       // the action log switch
    virtual bool UseReleaseLoader() const = 0;  // armprg.bin from the firmware directory
    virtual RunTimeOptions Options() const = 0;

    // The record lock and what it guards (a failed download is recorded and counted by
    // the job end). The store may be absent (no record files); the record is then skipped.
    virtual RecordLock& RecordLockRef() = 0;
    virtual UpgradeCounters& Counters() = 0;
    virtual UpgradeRecordStore* RecordStore() = 0;
    // The fleet outbox: each record the store took goes there too, under the same lock.
    // None when the station delivers no records to a fleet database.
    virtual FleetOutbox* Outbox() { return nullptr; }

    // The device watch of the line: the job waits until it has paused before it touches
    // the ports, and the job end lets it run again. Both do nothing without a watch.
    virtual void WaitWatchPaused(int line) = 0;
    virtual void ResumeWatch(int line) = 0;

    // Marks the line idle (busy and stop request cleared); called last by the job end.
    virtual void ClearBusy(int line) = 0;
};
