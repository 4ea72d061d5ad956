#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One upgrade record on its way to the fleet database: the fields the database keeps in
// columns, the record line exactly as the local store holds it, and its key (the
// station's name and its sequence number, unique per station).
struct FleetRecord {
    std::string station;
    uint64_t seq = 0;
    int line = 0;  // 1 to 8, as the operator counts lines
    bool passed = false;
    std::string imei;
    std::string versionBefore;
    std::string versionAfter;
    std::string startTime;   // as the record writes it: YYYY:MM:DD:hh:mm:ss
    std::string endTime;     // the same
    std::string recordLine;  // without its CR LF
};

// The outbox file's bytes: a header line, then every field as "name length\n" followed
// by exactly that many bytes and a line feed, so any byte of any field survives.
std::string EncodeFleetRecord(const FleetRecord& record);
// The record back from an outbox file; nothing when the bytes are not such a file.
std::optional<FleetRecord> DecodeFleetRecord(std::string_view bytes);

// A record time "YYYY:MM:DD:hh:mm:ss" as "YYYY-MM-DD hh:mm:ss" for a timestamp column;
// nothing when it is not a valid calendar time (the column then stays empty, the record
// line keeps the text).
std::optional<std::string> FleetTimestamp(const std::string& recordTime);

// Text the database takes as UTF-8: every byte that does not belong to a valid UTF-8
// sequence (and every NUL) becomes U+FFFD. Valid text is returned unchanged.
std::string FleetText(std::string_view text);
