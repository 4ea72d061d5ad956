#include "nv/NvBackup.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands/DiagCommands.h"
#include "nv/NvArchive.h"
#include "nv/NvBackupFile.h"
#include "nv/NvDataText.h"
#include "nv/NvItemList.h"
#include "nv/NvPaths.h"
#include "nv/NvTexts.h"
#include "nv/RfFileTransfer.h"
#include "platform/AtomicFile.h"
#include "platform/TextFormat.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBackupDownloadCheckPauseMs = 200;
constexpr uint32_t kMainRetryPauseMs = 100;
constexpr uint32_t kLateRetryPauseMs = 1000;
constexpr int32_t kEfsReadFromCard = 1;
constexpr int16_t kNoAnswer = -1;  // NvRead's status when no answer came

int ItemProgress(uint32_t item, NvJobKind job) {
    return job == NvJobKind::kNvJob ? static_cast<int>(item * 99 / nv_items::kMainEnd + 1)
                                    : static_cast<int>(item * 13 / nv_items::kMainEnd + 7);
}

enum class ItemRead {
    kStored,        // the record holds the item or the status the card gave
    kRequiredLost,  // item 22 or 550 refused twice (not "not active")
    kCardStopped,   // the second read got no answer from the card at all
};

// Reads one listed item into its record, once more after pauseMs when the card did
// not deliver it (unless it said "not active"). A status the card gives is kept in the
// record; a read that gets no answer twice is no record of the card at all.
ItemRead ReadItem(NvJobHost& host, DiagCommands& link, int line, uint16_t item, uint32_t pauseMs,
                  nv_file::NvRecord& record) {
    record = {};
    record.item = item;
    int16_t status = 0;
    if (link.NvRead(item, record.data, status)) {
        host.AppendLineLog(line, NvDataText(record.data));
        return ItemRead::kStored;
    }
    record.status = status;
    if (status == nv_file::kStatusNotActive) return ItemRead::kStored;
    // A stop of the line ends the backup like a card that stopped answering.
    if (!link.Pause(pauseMs)) return ItemRead::kCardStopped;
    record.data.fill(0);
    if (link.NvRead(item, record.data, status)) {
        record.status = nv_file::kStatusDone;
        return ItemRead::kStored;
    }
    record.status = status;
    if (status == kNoAnswer) return ItemRead::kCardStopped;
    const bool required = item == nv_items::kItem22 || item == nv_items::kImeiItem;
    return required && status != nv_file::kStatusNotActive ? ItemRead::kRequiredLost : ItemRead::kStored;
}

// Ends a backup with its text: the line and the link's error text (which the jobs end
// with) say why.
bool FailWith(NvJobHost& host, DiagCommands& link, int line, const std::string& text) {
    host.ShowLineMessage(line, text, true);
    link.SetErrorText(text);
    return false;
}

// Reads the items from..to of the list into the file; false when the backup must end.
bool ReadItems(NvJobHost& host, DiagCommands& link, int line, uint32_t from, uint32_t to, NvJobKind job,
               std::string& file) {
    const Language language = host.TextLanguage();
    const bool main = from < nv_items::kMainEnd;
    nv_file::NvRecord record;
    for (uint32_t item = from; item <= to; ++item) {
        if (main) host.SetLineProgress(line, ItemProgress(item, job));
        if (!IsBackupItem(item)) continue;
        if (main)
            host.ShowLineMessage(line, StringPrintf(nv_text::kBackupItem.In(language), static_cast<int>(item)), false);
        switch (ReadItem(host, link, line, static_cast<uint16_t>(item), main ? kMainRetryPauseMs : kLateRetryPauseMs,
                         record)) {
            case ItemRead::kStored: nv_file::AppendRecord(record, file); break;
            case ItemRead::kRequiredLost: return false;
            case ItemRead::kCardStopped:
                if (link.StopRequested())
                    return FailWith(host, link, line,
                                    StringPrintf(nv_text::kBackupStopped.In(language), static_cast<int>(item)));
                return FailWith(host, link, line,
                                StringPrintf(nv_text::kCardStoppedAnswering.In(language), static_cast<int>(item),
                                             link.GetErrorText().c_str()));
        }
    }
    return true;
}

bool Rename(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}

std::string WithoutSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// Puts the staged RF folder and the backup file in place of the old ones. The old RF
// folder is moved aside first and comes back when anything fails, so the line keeps a
// backup file together with the RF files saved with it.
bool CommitBackup(const std::string& backupPath, const std::string& file) {
    const std::string staged = nv_paths::StagedBackupPath(backupPath);
    if (!WriteFileAtomically(staged, file)) return false;
    const std::string rfDir = WithoutSlash(nv_paths::RfDirectoryFor(backupPath));
    const std::string stagedRf = WithoutSlash(nv_paths::StagedRfDirectory(backupPath));
    const std::string oldRf = rfDir + ".old";
    std::error_code error;
    fs::remove_all(oldRf, error);
    const bool hadRf = fs::exists(rfDir, error);
    auto undo = [&](bool rfReplaced) {
        std::error_code ignored;
        if (rfReplaced) fs::remove_all(rfDir, ignored);
        if (hadRf) Rename(oldRf, rfDir);
        fs::remove(staged, ignored);
        return false;
    };
    if (hadRf && !Rename(rfDir, oldRf)) return undo(false);
    if (!Rename(stagedRf, rfDir)) return undo(false);
    if (!Rename(staged, backupPath)) return undo(true);
    fs::remove_all(oldRf, error);
    return true;
}

void RemoveStaged(const std::string& backupPath) {
    std::error_code error;
    fs::remove_all(WithoutSlash(nv_paths::StagedRfDirectory(backupPath)), error);
    fs::remove(nv_paths::StagedBackupPath(backupPath), error);
}

}  // namespace

bool NvBackup(NvJobHost& host, DiagCommands& link, int line, const std::string& backupPath, NvJobKind job,
              std::string* archivedFile) {
    if (archivedFile != nullptr) archivedFile->clear();
    host.RunDownloadCheck(line, kBackupDownloadCheckPauseMs);
    const Language language = host.TextLanguage();
    if (!nv_paths::BackupFileCanBeCreated(backupPath))
        return FailWith(host, link, line, nv_text::kCreateBackupFileFailed.In(language));

    std::string file;
    file.reserve(nv_items::kItemCount * nv_file::kRecordSize);
    if (!ReadItems(host, link, line, 0, nv_items::kMainEnd - 1, job, file)) return false;
    if (!ReadItems(host, link, line, nv_items::kLateFirst, nv_items::kLateLast, job, file)) return false;

    // The RF files go into a staging folder that becomes the backup's RF folder with it.
    RemoveStaged(backupPath);
    const std::string stagedRf = nv_paths::StagedRfDirectory(backupPath);
    std::error_code error;
    if (!fs::create_directory(WithoutSlash(stagedRf), error))
        return FailWith(host, link, line, nv_text::kWriteBackupFileFailed.In(language));
    link.SetEfsVariant(kEfsReadFromCard);
    RfBackupResult rf = RfBackupResult::kSaved;
    const char* lostFile = nullptr;
    for (const char* name : nv_file::kRfFileNames) {
        rf = BackupRfFile(link, stagedRf + name, nv_file::RfCardPath(name));
        // A file missing or empty on the card is no loss; any other gap would leave a
        // backup without calibration that the card still holds.
        if (rf == RfBackupResult::kTransferFailed || rf == RfBackupResult::kNotWritten) {
            lostFile = name;
            break;
        }
    }
    link.SetEfsVariant(0);
    if (lostFile != nullptr) {
        RemoveStaged(backupPath);
        if (rf == RfBackupResult::kTransferFailed)
            return FailWith(host, link, line, StringPrintf(nv_text::kRfFileNotBackedUp.In(language), lostFile));
        return FailWith(host, link, line, nv_text::kWriteBackupFileFailed.In(language));
    }

    if (!CommitBackup(backupPath, file)) {
        RemoveStaged(backupPath);
        return FailWith(host, link, line, nv_text::kWriteBackupFileFailed.In(language));
    }

    std::string archived;
    if (ArchiveBackup(backupPath, line, archived))
        host.ShowLineMessage(line, StringPrintf(nv_text::kBackupArchived.In(language), archived.c_str()), true);
    else
        host.ShowLineMessage(
            line, StringPrintf(nv_text::kArchiveFailed.In(language), nv_paths::NvArchiveRoot(backupPath).c_str()),
            true);
    if (archivedFile != nullptr) *archivedFile = archived;
    return true;
}
