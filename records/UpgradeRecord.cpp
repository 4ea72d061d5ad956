#include "records/UpgradeRecord.h"

#include <ctime>

#include "platform/TextFormat.h"
#include "records/LocalTime.h"
#include "records/RecordTexts.h"

namespace {

// Position of `c` after the first character of `text`, or npos.
size_t FindAfterFirst(const std::string& text, char c) { return text.size() < 2 ? std::string::npos : text.find(c, 1); }

}  // namespace

std::string ShortVersion(const std::string& version) {
    if (version.size() < 11) return version;
    std::string rest = version;
    size_t at = FindAfterFirst(rest, '_');
    if (at == std::string::npos) return rest;
    rest.erase(0, at + 1);
    at = FindAfterFirst(rest, '_');
    if (at == std::string::npos) return rest;
    rest.erase(0, at + 1);
    at = FindAfterFirst(rest, 'V');
    if (at != std::string::npos) rest.erase(at);
    return rest;
}

std::string FormatRecordLine(const UpgradeRecord& record, const std::string& machineId, const std::string& now) {
    const std::string& endTime = record.endTime.empty() ? now : record.endTime;
    return StringPrintf(kRecordLineFormat, record.shortVersion.c_str(), record.toolVersion.c_str(),
                        record.reserved1.c_str(), record.imei.c_str(), record.reserved3.c_str(),
                        record.reserved4.c_str(), record.versionBefore.c_str(), record.versionAfter.c_str(),
                        record.startTime.c_str(), endTime.c_str(), record.succeeded ? "YES" : "NO", machineId.c_str());
}

std::string RecordTimeNow() { return FormatLocalTime(kRecordTimeFormat, std::time(nullptr)); }
