#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

// printf-style formatting into a std::string; the texts of the station are printf
// formats ("cannot read #%d NVItem, since %s"), so this keeps them letter for letter.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringVPrintf(const char* format, va_list args);
