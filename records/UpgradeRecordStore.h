#pragma once
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Language.h"
#include "platform/UserPrompt.h"
#include "records/MachineIdentity.h"
#include "records/UpgradeRecord.h"

// The files of the record store.
struct RecordFilePaths {
    std::string seed;         // <program dir>/RecordCSV.sdi: the content of an empty store
                              // (made again, as an encrypted empty text, when missing)
    std::string store;        // <system dir>/tplcsv.ds.dll: the encrypted records
    std::string workingCopy;  // <system dir>/tplcsv.txt: the same text in plain
    std::string lockFile;     // <system dir>/tplcsv.lock: the record lock's file

    static RecordFilePaths For(const std::string& programDir, const std::string& systemDir);
};

// What an export did, told to the operator once the record lock is left.
struct RecordExportOutcome {
    enum Kind { kDone, kFailed, kQuiet };
    Kind kind = kFailed;
    // A record file's failure met on the way, told before the outcome.
    std::string report;
};

// The PC's upgrade records: kept encrypted in the store, decrypted into the working
// copy while a record is appended or an export runs, exported as an encrypted SDI file
// (after which the store starts again from the seed) or as a plain CSV file.
//
// Callers hold the record lock around AppendRecord and the exports; the store's own
// lock is held from OpenStore to CloseStore. Every operation returns true on success
// and false on failure; a failure to read or write a record file is reported once
// (through the prompt, or to the caller of AppendRecord that takes the report) and
// leaves the previous store as it was (the new store is written beside the old one and
// renamed into place). Nothing here asks the operator for a file but the exports, and
// those come in three steps so that the caller holds the record lock for the middle
// one only: ask for the file, export to it, tell the outcome.
class UpgradeRecordStore {
public:
    // Seeds the store at once when it is missing.
    UpgradeRecordStore(UserPrompt& prompt, RecordFilePaths paths, std::string password, MachineIdentity identity,
                       Language messageLanguage);
    ~UpgradeRecordStore();
    UpgradeRecordStore(const UpgradeRecordStore&) = delete;
    UpgradeRecordStore& operator=(const UpgradeRecordStore&) = delete;

    bool StoreExists() const;
    // Copies the seed over the store. A missing seed is made again first: it is the
    // encryption of an empty text. When the seed cannot be made the store starts empty
    // all the same.
    bool SeedStore();
    // Decrypts the store into the working copy and keeps it open; holds the store lock
    // on success.
    bool OpenStore();
    // Closes the working copy and encrypts it into the store; leaves the store lock.
    bool CloseStore();

    // With failureReport, a failure's report goes there instead of to the prompt: a
    // caller holding the record lock shows it once the lock is released (a message box
    // would keep the lock for as long as it stays open).
    bool AppendRecord(const UpgradeRecord& record, std::string* failureReport = nullptr);
    // The three steps of each export in one, for a caller that holds no record lock.
    bool ExportSdiFile();
    bool ExportCsvFile();

    // The export's file dialog; nothing when cancelled.
    std::optional<std::string> AskSdiExportPath();
    std::optional<std::string> AskCsvExportPath();
    // The name the CSV export proposes for the records of a PC (its disk serial, may be
    // empty) on the local day of `when`; characters a file name should not carry become "_".
    static std::string CsvExportName(const std::string& machineId, std::time_t when);
    // The export itself (under the record lock): shows nothing.
    RecordExportOutcome ExportSdiTo(const std::string& target);
    RecordExportOutcome ExportCsvTo(const std::string& target);
    // The outcome's messages (after the record lock is left).
    void TellSdiExportOutcome(const RecordExportOutcome& outcome);
    void TellCsvExportOutcome(const RecordExportOutcome& outcome);

    const MachineIdentity& Identity() const { return identity_; }
    const RecordFilePaths& Paths() const { return paths_; }
    // The language of the store's messages: the system's, not the station's setting.
    Language MessageLanguage() const { return messageLanguage_; }

private:
    bool AppendLine(const UpgradeRecord& record);
    // Closes the working copy without touching the store and leaves the store lock.
    void AbandonStore();
    void LeaveStoreLock();
    bool HoldsStore() const { return owner_.load() == std::this_thread::get_id(); }
    void ReportFailure(const std::string& text);
    // The text in the message language, with that language's icon.
    void Say(const BilingualText& text, MessageIcon englishIcon, MessageIcon chineseIcon);
    // True when `path` is one of the store's own files (an export must not overwrite them).
    bool IsStoreFile(const std::string& path) const;

    UserPrompt& prompt_;
    RecordFilePaths paths_;
    std::string password_;
    MachineIdentity identity_;
    Language messageLanguage_;

    std::mutex storeLock_;
    std::atomic<std::thread::id> owner_{};
    std::FILE* working_ = nullptr;
    // Where AppendRecord's caller takes the report; set only during that call.
    std::string* failureReport_ = nullptr;
};
