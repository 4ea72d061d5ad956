#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One upgrade record per line, emptied at the start of each download job and filled by
// it: a field the job cannot learn from its card stays empty.
struct UpgradeRecord {
    bool succeeded = false;    // YES or NO in the record line
    std::string reserved1;     // never set
    std::string imei;          // 15 digits
    std::string reserved3;     // never set
    std::string reserved4;     // never set
    std::string shortVersion;  // ShortVersion(versionBefore)
    std::string versionBefore;
    std::string versionAfter;  // set on success only
    std::string startTime;     // "%Y:%m:%d:%H:%M:%S"
    std::string endTime;       // empty: the time of the append
    std::string toolVersion;   // the product title
};

// The short form of a release version for the first record column: texts shorter than
// 11 characters stay as they are; otherwise drop up to an underscore after the first
// character, again on the rest, then cut from a "V" after the first character. Each
// step runs only when the one before found its character.
std::string ShortVersion(const std::string& version);

// The record line, ended by CR LF. `now` stands in for an empty endTime.
std::string FormatRecordLine(const UpgradeRecord& record, const std::string& machineId, const std::string& now);

// A record line read back: the record (endTime as written) and the machine id.
struct RecordLineFields {
    UpgradeRecord record;
    std::string machineId;
};
// The fields of a line FormatRecordLine wrote (its CR LF may be gone); nothing when the
// line is not such a line, or a field holds the ", " that separates them.
std::optional<RecordLineFields> ParseRecordLine(std::string_view line);

// The current local time as record times are written.
std::string RecordTimeNow();
