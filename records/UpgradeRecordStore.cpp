/*
 * Keeps the PC's upgrade records encrypted in the store file. Each append or CSV export takes
 * storeLock_ and decrypts the store into the working copy. CloseStore then encrypts the working
 * copy into a file beside the store, syncs that file and renames it over the store. owner_ names
 * the thread holding storeLock_, so CloseStore and the destructor act only for that thread. During
 * AppendRecord and the export steps, failureReport_ turns ReportFailure's prompt into text
 * collected for the caller. The SDI export copies the encrypted store out and then seeds the store
 * again.
 */
#include "records/UpgradeRecordStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/TextFormat.h"
#include "records/RecordCrypt.h"
#include "records/RecordTexts.h"

namespace {

// Two paths are the same file when stat gives the same device and inode, so another spelling of a
// path (a link, a relative path) is caught too; a path that cannot be stat'ed, such as a target
// not made yet, counts as different.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Pushes a finished file to disk before it is renamed over the store.
bool SyncFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Only fsync's result decides; a failing close is not looked at.
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

RecordFilePaths RecordFilePaths::For(const std::string& programDir, const std::string& systemDir) {
    RecordFilePaths paths;
    paths.seed = programDir + "/" + kSeedFileName;
    paths.store = systemDir + "/" + kStoreFileName;
    paths.workingCopy = systemDir + "/" + kWorkingCopyFileName;
    paths.lockFile = systemDir + "/" + kRecordLockFileName;
    return paths;
}

UpgradeRecordStore::UpgradeRecordStore(UserPrompt& prompt, RecordFilePaths paths, std::string password,
                                       MachineIdentity identity, Language messageLanguage)
    : prompt_(prompt),
      paths_(std::move(paths)),
      password_(std::move(password)),
      identity_(std::move(identity)),
      messageLanguage_(messageLanguage) {
    // The result is not looked at: AppendLine and the exports seed again when the store is still
    // missing.
    if (!StoreExists()) SeedStore();
}

UpgradeRecordStore::~UpgradeRecordStore() {
    // A store this thread left open is closed without encrypting, so the working copy's changes
    // never reach the store and the mutex is not destroyed while locked.
    if (HoldsStore()) AbandonStore();
}

bool UpgradeRecordStore::StoreExists() const { return FileExists(paths_.store); }

void UpgradeRecordStore::Say(const BilingualText& text, MessageIcon englishIcon, MessageIcon chineseIcon) {
    // The language picks the icon as well as the text: an export failure shows Error in English
    // and Warning in Chinese.
    prompt_.Tell(text.In(messageLanguage_), messageLanguage_ == Language::Chinese ? chineseIcon : englishIcon);
}

void UpgradeRecordStore::ReportFailure(const std::string& text) {
    // Reports are appended, so several failures met in one call are kept in order in one text.
    if (failureReport_ != nullptr) {
        *failureReport_ += text;
        return;
    }
    prompt_.Tell(text, MessageIcon::Error);
}

bool UpgradeRecordStore::SeedStore() {
    // The cipher adds no header and no padding, so the encryption of an empty text is
    // an empty file.
    if (!FileExists(paths_.seed)) WriteFileAtomically(paths_.seed, "");
    // When the seed still cannot be written, the store is written directly with the same empty
    // content, and that write's result is returned.
    if (!FileExists(paths_.seed)) return WriteFileAtomically(paths_.store, "");
    // The copy's result is not looked at: a store that is still missing makes the next
    // open fail, and a store the copy could not replace keeps its records.
    CopyFileAtomically(paths_.seed, paths_.store);
    return true;
}

void UpgradeRecordStore::LeaveStoreLock() {
    // owner_ is cleared before the unlock: clearing it after could wipe the id of a thread that
    // took the lock in between.
    owner_.store(std::thread::id());
    storeLock_.unlock();
}

bool UpgradeRecordStore::OpenStore() {
    // Blocks while another thread holds the store; owner_ is set right after, so HoldsStore is
    // true for this thread from here.
    storeLock_.lock();
    owner_.store(std::this_thread::get_id());
    if (!StoreExists()) {
        LeaveStoreLock();
        return false;
    }
    ::unlink(paths_.workingCopy.c_str());
    CryptFailure failure;
    if (!DecryptFile(paths_.store, paths_.workingCopy, password_, &failure)) {
        LeaveStoreLock();
        // Every failure path leaves the lock before reporting, so a prompt that stays open does
        // not keep other threads out of the store.
        ReportFailure(CryptFailureReport(failure));
        return false;
    }
    // "r+" reads and writes without truncating and fails when the file is missing; AppendLine
    // seeks to the end before writing.
    working_ = std::fopen(paths_.workingCopy.c_str(), "r+");
    if (working_ == nullptr) {
        // errno is saved before LeaveStoreLock, whose calls could change it.
        int error = errno;
        LeaveStoreLock();
        ReportFailure(CryptFailureReport({kDecryptMessages.destinationOpen, error}));
        return false;
    }
    return true;
}

void UpgradeRecordStore::AbandonStore() {
    if (working_ != nullptr) std::fclose(working_);
    working_ = nullptr;
    LeaveStoreLock();
}

bool UpgradeRecordStore::CloseStore() {
    // Only the thread that opened the store can close it; any other call returns false and touches
    // nothing.
    if (!HoldsStore()) return false;
    bool written = true;
    int error = 0;
    if (working_ != nullptr) {
        written = std::fclose(working_) == 0;
        // errno is read right after fclose and matters only when that call failed.
        error = errno;
        working_ = nullptr;
    }
    if (!written) {
        // The working copy may lack what was just written: keep the store as it was.
        LeaveStoreLock();
        ReportFailure(CryptFailureReport({kDecryptMessages.write, error}));
        return false;
    }
    // A working copy gone while open leaves the store untouched, with no report.
    if (!FileExists(paths_.workingCopy)) {
        LeaveStoreLock();
        return false;
    }
    // The new store is made beside the old one and renamed over it, so a failure at
    // any point leaves every record of the old store in place.
    const std::string fresh = paths_.store + ".new." + std::to_string(::getpid());
    CryptFailure failure;
    bool replaced = EncryptFile(paths_.workingCopy, fresh, password_, &failure);
    // The fresh file is synced before the rename, so the store is never replaced by bytes still in
    // the page cache; a failure of either step reports the encryption write message with errno.
    if (replaced && (!SyncFile(fresh) || ::rename(fresh.c_str(), paths_.store.c_str()) != 0)) {
        failure = {kEncryptMessages.write, errno};
        replaced = false;
    }
    if (!replaced) ::unlink(fresh.c_str());
    LeaveStoreLock();
    if (!replaced) {
        ReportFailure(CryptFailureReport(failure));
        return false;
    }
    return true;
}

bool UpgradeRecordStore::AppendRecord(const UpgradeRecord& record, std::string* failureReport) {
    // Set for this call only and cleared before returning, so later failures go to the prompt
    // again.
    failureReport_ = failureReport;
    const bool appended = AppendLine(record);
    failureReport_ = nullptr;
    return appended;
}

bool UpgradeRecordStore::AppendLine(const UpgradeRecord& record) {
    if (!StoreExists() && !SeedStore()) return false;
    if (!OpenStore()) return false;
    // FormatRecordLine puts the current time in place of an empty endTime.
    const std::string line = FormatRecordLine(record, identity_.MachineId(), RecordTimeNow());
    // fflush makes a write error show here, where the store can still be abandoned, rather than
    // only at fclose in CloseStore.
    if (std::fseek(working_, 0, SEEK_END) != 0 || std::fputs(line.c_str(), working_) < 0 ||
        std::fflush(working_) != 0) {
        int error = errno;
        // The partly written working copy is not encrypted; the store keeps its earlier records.
        AbandonStore();
        ReportFailure(CryptFailureReport({kDecryptMessages.write, error}));
        return false;
    }
    return CloseStore();
}

bool UpgradeRecordStore::IsStoreFile(const std::string& path) const {
    return SameFile(path, paths_.store) || SameFile(path, paths_.workingCopy) || SameFile(path, paths_.seed);
}

std::optional<std::string> UpgradeRecordStore::AskSdiExportPath() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.defaultExtension = kSdiDefaultExtension;
    request.proposedName = StringPrintf(kSdiProposedName, identity_.MachineId().c_str());
    request.filter = kSdiFilter;
    return prompt_.ShowFileDialog(request);
}

std::string UpgradeRecordStore::CsvExportName(const std::string& machineId, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char date[32];
    // strftime returns 0 when the text does not fit in 32 bytes, and the date then becomes empty.
    if (std::strftime(date, sizeof date, kCsvExportDateFormat, &local) == 0) date[0] = '\0';
    std::string machine;
    for (char c : machineId) {
        // The cast to unsigned char keeps isalnum defined for bytes above 127.
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
        machine += plain ? c : '_';
    }
    // Disk serials come padded with blanks.
    const size_t first = machine.find_first_not_of('_');
    machine =
        first == std::string::npos ? std::string() : machine.substr(first, machine.find_last_not_of('_') - first + 1);
    if (machine.empty()) return StringPrintf(kCsvExportName, date);
    return StringPrintf(kCsvExportNameWithMachine, machine.c_str(), date);
}

std::optional<std::string> UpgradeRecordStore::AskCsvExportPath() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.proposedName = CsvExportName(identity_.MachineId(), std::time(nullptr));
    request.defaultExtension = kCsvExportExtension;
    request.filter = kCsvFilter;
    return prompt_.ShowFileDialog(request);
}

RecordExportOutcome UpgradeRecordStore::ExportSdiTo(const std::string& target) {
    RecordExportOutcome outcome;
    failureReport_ = &outcome.report;
    if (!StoreExists() && !SeedStore()) {
        outcome.kind = RecordExportOutcome::kQuiet;
    } else if (IsStoreFile(target) || !CopyFileAtomically(paths_.store, target)) {
        // Exporting onto the store's own files would lose the records when the store is
        // seeded again right after.
        outcome.kind = RecordExportOutcome::kFailed;
    } else {
        // After the copy the store starts again from the seed; when SeedStore returns false the
        // outcome is kQuiet, so no done message is shown although the file was written.
        outcome.kind = SeedStore() ? RecordExportOutcome::kDone : RecordExportOutcome::kQuiet;
    }
    failureReport_ = nullptr;
    return outcome;
}

RecordExportOutcome UpgradeRecordStore::ExportCsvTo(const std::string& target) {
    RecordExportOutcome outcome;
    failureReport_ = &outcome.report;
    if (!StoreExists() && !SeedStore()) {
        outcome.kind = RecordExportOutcome::kQuiet;
    } else if (IsStoreFile(target) || !OpenStore()) {
        outcome.kind = RecordExportOutcome::kFailed;
    } else {
        // CloseStore encrypts the unchanged working copy back and leaves the store lock; its
        // result is not looked at. The plain working copy stays on disk and is copied after that,
        // covered only by the caller's record lock.
        CloseStore();
        outcome.kind =
            CopyFileAtomically(paths_.workingCopy, target) ? RecordExportOutcome::kDone : RecordExportOutcome::kFailed;
    }
    failureReport_ = nullptr;
    return outcome;
}

void UpgradeRecordStore::TellSdiExportOutcome(const RecordExportOutcome& outcome) {
    if (!outcome.report.empty()) prompt_.Tell(outcome.report, MessageIcon::Error);
    if (outcome.kind == RecordExportOutcome::kDone)
        Say(kSdiExportDone, MessageIcon::Information, MessageIcon::Information);
    // A kQuiet outcome shows only its report, if any.
    if (outcome.kind == RecordExportOutcome::kFailed) Say(kSdiExportFailed, MessageIcon::Error, MessageIcon::Warning);
}

void UpgradeRecordStore::TellCsvExportOutcome(const RecordExportOutcome& outcome) {
    if (!outcome.report.empty()) prompt_.Tell(outcome.report, MessageIcon::Error);
    if (outcome.kind == RecordExportOutcome::kDone)
        Say(kCsvExportDone, MessageIcon::Information, MessageIcon::Information);
    if (outcome.kind == RecordExportOutcome::kFailed) Say(kCsvExportFailed, MessageIcon::Error, MessageIcon::Warning);
}

bool UpgradeRecordStore::ExportSdiFile() {
    if (!StoreExists() && !SeedStore()) return false;
    const std::optional<std::string> target = AskSdiExportPath();
    // A cancelled dialog returns false with no message.
    if (!target) return false;
    const RecordExportOutcome outcome = ExportSdiTo(*target);
    TellSdiExportOutcome(outcome);
    return outcome.kind == RecordExportOutcome::kDone;
}

bool UpgradeRecordStore::ExportCsvFile() {
    if (!StoreExists() && !SeedStore()) return false;
    const std::optional<std::string> target = AskCsvExportPath();
    RecordExportOutcome outcome;
    // When the dialog is cancelled, outcome keeps its default kFailed, so the CSV failure message
    // is shown.
    if (target) outcome = ExportCsvTo(*target);
    TellCsvExportOutcome(outcome);
    return outcome.kind == RecordExportOutcome::kDone;
}
