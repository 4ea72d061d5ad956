/*
 * Converts a time_t to local calendar fields or to formatted text through localtime_r, shifting
 * tm's years since 1900 and zero-based month into the LocalTime ranges.
 */
#include "records/LocalTime.h"

LocalTime LocalTimeOf(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    LocalTime local;
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    return local;
}

LocalTime LocalTimeNow() { return LocalTimeOf(std::time(nullptr)); }

std::string FormatLocalTime(const char* format, std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char buffer[128];
    size_t length = std::strftime(buffer, sizeof buffer, format, &parts);
    // strftime returns 0 when the text does not fit in 128 bytes, so such a format yields an empty
    // string.
    return std::string(buffer, length);
}
