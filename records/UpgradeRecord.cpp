/*
 * Builds and parses the twelve-field record line of kRecordLineFormat, and shortens version
 * strings for its first field. FormatRecordLine fills an empty end time with the given now.
 * ParseRecordLine accepts a line only when it splits into exactly twelve fields, fields 3 to 6
 * carry the T: mark, and field 11 is YES or NO.
 */
#include "records/UpgradeRecord.h"

#include <ctime>
#include <vector>

#include "platform/TextFormat.h"
#include "records/LocalTime.h"
#include "records/RecordTexts.h"

namespace {

// Position of `c` after the first character of `text`, or npos.
size_t FindAfterFirst(const std::string& text, char c) { return text.size() < 2 ? std::string::npos : text.find(c, 1); }

}  // namespace

std::string ShortVersion(const std::string& version) {
    // Versions shorter than 11 characters are kept whole. Otherwise the text up to the second
    // underscore is cut, and the rest ends before the first V after its first character. Example:
    // "AB_CD_1.2V3" becomes "CD_1.2V3", then "1.2V3", then "1.2".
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

std::optional<RecordLineFields> ParseRecordLine(std::string_view line) {
    // Only a full CR LF is stripped; a line ending in a bare LF keeps it in the machine id.
    if (line.ends_with("\r\n")) line.remove_suffix(2);
    std::vector<std::string_view> fields;
    for (size_t from = 0;;) {
        const size_t at = line.find(kRecordFieldSeparator, from);
        // Splitting on ", " means a field that itself contains ", " adds a field, and the count
        // check then refuses the line.
        fields.push_back(line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + std::string_view(kRecordFieldSeparator).size();
    }
    if (fields.size() != kRecordFieldCount) return std::nullopt;
    // The four marked fields, in the order the line holds them.
    std::string marked[4];
    for (size_t k = 0; k < 4; ++k) {
        if (!fields[2 + k].starts_with(kRecordFieldMark)) return std::nullopt;
        marked[k] = fields[2 + k].substr(std::string_view(kRecordFieldMark).size());
    }
    if (fields[10] != "YES" && fields[10] != "NO") return std::nullopt;
    RecordLineFields parsed;
    UpgradeRecord& r = parsed.record;
    r.shortVersion = fields[0];
    r.toolVersion = fields[1];
    r.reserved1 = marked[0];
    r.imei = marked[1];
    r.reserved3 = marked[2];
    r.reserved4 = marked[3];
    r.versionBefore = fields[6];
    r.versionAfter = fields[7];
    r.startTime = fields[8];
    r.endTime = fields[9];
    r.succeeded = fields[10] == "YES";
    parsed.machineId = fields[11];
    return parsed;
}

std::string RecordTimeNow() { return FormatLocalTime(kRecordTimeFormat, std::time(nullptr)); }
