#pragma once
#include <cstdint>
#include <mutex>
#include <string>

class RecordLock;

// How many upgrades this PC has done: all-time and since the last Clear, successes and
// attempts, and the time of that Clear. Kept in an INI file (section CountsInfo, five
// keys) that is written after every change, each time whole and atomically. A desktop
// and a command-line station may count into the same file: a change first takes up
// what the other wrote since.
class UpgradeCounters {
public:
    // iniPath: <system dir>/<product title>.ini. clearLock: the record lock, taken by
    // ClearNowCounts so a Clear never interleaves with a counted attempt (may be null).
    explicit UpgradeCounters(std::string iniPath, RecordLock* clearLock = nullptr);

    static std::string IniPathFor(const std::string& systemDir);

    // One finished download, successful or not. The caller holds the record lock.
    void CountAttempt(bool success);
    // Clears the counts since the last Clear and notes the time; waits for the record
    // lock itself.
    void ClearNowCounts();
    // The same for a caller that already holds the record lock (the UI thread takes it
    // without blocking its event loop, since a job holding it may be showing a message).
    void ClearNowCountsLocked();

    // nowText "successes/attempts" since the last Clear, allText the same all-time.
    void FormatCounts(std::string& nowText, std::string& allText) const;
    // "%m/%d/%Y %H:%M" of the last Clear, or "0/0/0 00:00".
    std::string ClearTimeText() const;

    uint32_t Total() const;
    uint32_t Success() const;
    uint32_t NowTotal() const;
    uint32_t NowSuccess() const;
    uint32_t ClearTime() const;
    const std::string& IniPath() const { return iniPath_; }

private:
    struct Values {
        uint32_t success = 0;
        uint32_t total = 0;
        uint32_t nowSuccess = 0;
        uint32_t nowTotal = 0;
        uint32_t clearTime = 0;
        bool operator==(const Values&) const = default;
    };

    // Reads the file; false when it does not exist or cannot be read.
    bool ReadFile(Values& values) const;
    // Takes up a change another station made to the file since this one last saw it.
    void TakeUpOtherWriters();
    void Save();
    void UpdateClearTimeText();

    std::string iniPath_;
    RecordLock* clearLock_;
    mutable std::mutex mutex_;
    Values values_;
    Values seenInFile_;  // what the file held when this object last read or wrote it
    bool fileSeen_ = false;
    std::string clearTimeText_;
};
