/*
 * Turns a FleetRecord into a header line followed by length-prefixed fields in one fixed order,
 * and parses it back by requiring each field in that same order with nothing after the last.
 * Because every value carries its byte count, values may hold newlines or any other byte. The
 * remaining helpers prepare values for the database: FleetTimestamp checks and reformats a record
 * time, and FleetText replaces bytes that are not valid UTF-8.
 */
#include "fleet/FleetRecord.h"

#include <charconv>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::string_view kHeader = "mcdl-fleet-record 1\n";
// A field that states a longer length than 1 MiB fails the decode before its bytes are copied.
constexpr size_t kMaxFieldBytes = size_t(1) << 20;

void PutField(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.push_back(' ');
    // Example: name "imei" and value "12345" give "imei 5\n12345\n".
    out.append(std::to_string(value.size()));
    out.push_back('\n');
    out.append(value);
    out.push_back('\n');
}

// Reads "name length\n<bytes>\n" at `at`; false when the bytes are not that field.
bool TakeField(std::string_view bytes, size_t& at, std::string_view name, std::string& value) {
    // Needs at <= bytes.size(), which every earlier successful call leaves true, so the
    // subtraction cannot wrap.
    if (bytes.size() - at < name.size() + 1 || bytes.substr(at, name.size()) != name || bytes[at + name.size()] != ' ')
        return false;
    at += name.size() + 1;
    const size_t newline = bytes.find('\n', at);
    if (newline == std::string_view::npos) return false;
    size_t length = 0;
    const char* first = bytes.data() + at;
    const char* last = bytes.data() + newline;
    const auto parsed = std::from_chars(first, last, length);
    // The length must be digits only, up to the newline: an empty, signed or trailing-text length
    // fails.
    if (parsed.ec != std::errc() || parsed.ptr != last || first == last || length > kMaxFieldBytes) return false;
    at = newline + 1;
    // The value must be followed by a LF at exactly its stated length, so a truncated file fails
    // here.
    if (bytes.size() - at < length + 1 || bytes[at + length] != '\n') return false;
    value.assign(bytes.substr(at, length));
    at += length + 1;
    return true;
}

template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
    const char* last = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), last, value);
    // The whole text must be the number: "" and "12x" fail, and so does a value too large for
    // Number.
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == last;
}

bool TwoDigits(const std::string& text, size_t at, int& value) {
    // The caller keeps at + 1 inside text; FleetTimestamp checks the size of 19 first.
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not. The month must already be 1 to 12.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The length of the valid UTF-8 sequence at `at`, or 0.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A NUL gives 0, so it is replaced like an invalid byte.
    if (lead == 0) return 0;
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t min = 0;
    uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (text.size() - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // min rejects overlong forms (C0 80 decodes to 0, below 0x80); surrogates and code points
    // above 10FFFF are rejected too.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string EncodeFleetRecord(const FleetRecord& record) {
    std::string out(kHeader);
    // This field order must match the TakeField chain in DecodeFleetRecord.
    PutField(out, "station", record.station);
    PutField(out, "seq", std::to_string(record.seq));
    PutField(out, "line", std::to_string(record.line));
    PutField(out, "passed", record.passed ? "1" : "0");
    PutField(out, "imei", record.imei);
    PutField(out, "versionBefore", record.versionBefore);
    PutField(out, "versionAfter", record.versionAfter);
    PutField(out, "startTime", record.startTime);
    PutField(out, "endTime", record.endTime);
    PutField(out, "recordLine", record.recordLine);
    return out;
}

std::optional<FleetRecord> DecodeFleetRecord(std::string_view bytes) {
    if (!bytes.starts_with(kHeader)) return std::nullopt;
    size_t at = kHeader.size();
    FleetRecord record;
    std::string seq, line, passed;
    const bool complete =
        TakeField(bytes, at, "station", record.station) && TakeField(bytes, at, "seq", seq) &&
        TakeField(bytes, at, "line", line) && TakeField(bytes, at, "passed", passed) &&
        TakeField(bytes, at, "imei", record.imei) && TakeField(bytes, at, "versionBefore", record.versionBefore) &&
        TakeField(bytes, at, "versionAfter", record.versionAfter) &&
        TakeField(bytes, at, "startTime", record.startTime) && TakeField(bytes, at, "endTime", record.endTime) &&
        TakeField(bytes, at, "recordLine", record.recordLine);
    // at != bytes.size() rejects any bytes after recordLine.
    if (!complete || at != bytes.size()) return std::nullopt;
    // seq and line must be plain decimal, and line must be 1 to 8.
    if (!ParseNumber(seq, record.seq) || !ParseNumber(line, record.line) || record.line < 1 || record.line > 8)
        return std::nullopt;
    if (passed != "0" && passed != "1") return std::nullopt;
    record.passed = passed == "1";
    return record;
}

std::optional<std::string> FleetTimestamp(const std::string& recordTime) {
    // YYYY:MM:DD:hh:mm:ss
    if (recordTime.size() != 19) return std::nullopt;
    // The separators must stand at 4, 7, 10, 13 and 16; the digits between them are checked next.
    for (size_t at : {4, 7, 10, 13, 16})
        if (recordTime[at] != ':') return std::nullopt;
    int century = 0, yy = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!TwoDigits(recordTime, 0, century) || !TwoDigits(recordTime, 2, yy) || !TwoDigits(recordTime, 5, month) ||
        !TwoDigits(recordTime, 8, day) || !TwoDigits(recordTime, 11, hour) || !TwoDigits(recordTime, 14, minute) ||
        !TwoDigits(recordTime, 17, second))
        return std::nullopt;
    const int year = century * 100 + yy;
    // Year 0000 is refused, and day 29 of February passes only in a leap year; TwoDigits already
    // keeps every part at 0 to 99.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    std::string iso = recordTime;
    // Only the date separators become '-' and the one before the time a space; the time keeps its
    // ':'.
    iso[4] = '-';
    iso[7] = '-';
    iso[10] = ' ';
    return iso;
}

std::string FleetText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            out.append("\xEF\xBF\xBD");
            // Each bad byte advances by one and becomes its own three-byte U+FFFD.
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}
