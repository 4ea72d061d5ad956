/*
 * Keeps the upgrade counts in memory behind one mutex and mirrors them into the INI file. Every
 * change follows the same order: take the mutex, take up the file's values when another writer
 * changed them, apply the change, then save all five keys. seenInFile_ and fileSeen_ remember the
 * file's last known contents, which is how TakeUpOtherWriters tells an outside change from a save
 * of its own that failed. clearTimeText_ is recomputed whenever clearTime changes, so readers get
 * it without formatting.
 */
#include "records/UpgradeCounters.h"

#include <ctime>
#include <utility>

#include "platform/IniFile.h"
#include "platform/ProductInfo.h"
#include "platform/TextFormat.h"
#include "records/LocalTime.h"
#include "records/RecordLock.h"
#include "records/RecordTexts.h"

namespace {

constexpr const char kSuccessKey[] = "SuccessCounts";
constexpr const char kTotalKey[] = "TotalCounts";
constexpr const char kNowSuccessKey[] = "NowSuccessCounts";
constexpr const char kNowTotalKey[] = "NowTotalCounts";
constexpr const char kClearTimeKey[] = "ClearTime";

}  // namespace

UpgradeCounters::UpgradeCounters(std::string iniPath, RecordLock* clearLock)
    : iniPath_(std::move(iniPath)), clearLock_(clearLock) {
    // A missing or unreadable file leaves every value at zero and fileSeen_ false, so the first
    // change after such a file appears takes up its contents.
    fileSeen_ = ReadFile(values_);
    seenInFile_ = values_;
    UpdateClearTimeText();
}

std::string UpgradeCounters::IniPathFor(const std::string& systemDir) {
    return systemDir + "/" + kProductTitle + ".ini";
}

bool UpgradeCounters::ReadFile(Values& values) const {
    IniFile file;
    if (!file.Load(iniPath_)) return false;
    values.success = file.GetUInt(kCountersSection, kSuccessKey, 0);
    values.total = file.GetUInt(kCountersSection, kTotalKey, 0);
    values.nowSuccess = file.GetUInt(kCountersSection, kNowSuccessKey, 0);
    values.nowTotal = file.GetUInt(kCountersSection, kNowTotalKey, 0);
    values.clearTime = file.GetUInt(kCountersSection, kClearTimeKey, 0);
    return true;
}

void UpgradeCounters::TakeUpOtherWriters() {
    Values inFile;
    if (!ReadFile(inFile)) return;
    // A file that still holds what this object last saw keeps the counts in memory
    // (they may be ahead of it when a save failed); a file someone else changed wins.
    if (fileSeen_ && inFile == seenInFile_) return;
    // Example: this object last saw total 10 and the file now says 12, so 12 is taken and the next
    // attempt saves 13; counts held only in memory are dropped.
    values_ = inFile;
    seenInFile_ = inFile;
    fileSeen_ = true;
    UpdateClearTimeText();
}

void UpgradeCounters::Save() {
    IniFile file;
    file.Load(iniPath_);  // keeps whatever else the file holds
    file.Set(kCountersSection, kSuccessKey, std::to_string(values_.success));
    file.Set(kCountersSection, kTotalKey, std::to_string(values_.total));
    file.Set(kCountersSection, kNowSuccessKey, std::to_string(values_.nowSuccess));
    file.Set(kCountersSection, kNowTotalKey, std::to_string(values_.nowTotal));
    file.Set(kCountersSection, kClearTimeKey, std::to_string(values_.clearTime));
    // A failed write is not reported: the counts go on in memory and the file keeps
    // its old values.
    if (file.Save(iniPath_)) {
        // Only a successful write moves the seen values, so after a failure the file still matches
        // seenInFile_ and the counts in memory stay ahead of it.
        seenInFile_ = values_;
        fileSeen_ = true;
    }
}

void UpgradeCounters::UpdateClearTimeText() {
    // clearTime 0 means never cleared; any other value is seconds since the epoch, shown in local
    // time.
    clearTimeText_ = values_.clearTime == 0
                         ? std::string(kNeverClearedText)
                         : FormatLocalTime(kClearTimeFormat, static_cast<std::time_t>(values_.clearTime));
}

void UpgradeCounters::CountAttempt(bool success) {
    std::lock_guard<std::mutex> lock(mutex_);
    TakeUpOtherWriters();
    if (success) {
        ++values_.success;
        ++values_.nowSuccess;
    }
    ++values_.total;
    ++values_.nowTotal;
    Save();
}

void UpgradeCounters::ClearNowCounts() {
    // The record lock is taken before the mutex, the same order as a CountAttempt caller that
    // holds the lock, so the two never wait on each other in reverse.
    if (clearLock_ != nullptr) clearLock_->Acquire();
    ClearNowCountsLocked();
    if (clearLock_ != nullptr) clearLock_->Release();
}

void UpgradeCounters::ClearNowCountsLocked() {
    std::lock_guard<std::mutex> lock(mutex_);
    TakeUpOtherWriters();
    values_.nowSuccess = 0;
    values_.nowTotal = 0;
    // The time is kept as an unsigned 32-bit count of seconds since the epoch.
    values_.clearTime = static_cast<uint32_t>(std::time(nullptr));
    UpdateClearTimeText();
    Save();
}

void UpgradeCounters::FormatCounts(std::string& nowText, std::string& allText) const {
    std::lock_guard<std::mutex> lock(mutex_);
    nowText = StringPrintf(kCountsFormat, values_.nowSuccess, values_.nowTotal);
    allText = StringPrintf(kCountsFormat, values_.success, values_.total);
}

std::string UpgradeCounters::ClearTimeText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clearTimeText_;
}

uint32_t UpgradeCounters::Total() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.total;
}
uint32_t UpgradeCounters::Success() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.success;
}
uint32_t UpgradeCounters::NowTotal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.nowTotal;
}
uint32_t UpgradeCounters::NowSuccess() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.nowSuccess;
}
uint32_t UpgradeCounters::ClearTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.clearTime;
}
