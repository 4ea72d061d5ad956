#pragma once
#include <ctime>
#include <string>

// Calendar time in local time, for record times, log stamps and the counters' clear
// time. Calendar time is never scaled by the Clock.
struct LocalTime {
    int year = 0;   // four digits
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalTime LocalTimeOf(std::time_t when);
LocalTime LocalTimeNow();
// strftime of the local time of `when`.
std::string FormatLocalTime(const char* format, std::time_t when);
