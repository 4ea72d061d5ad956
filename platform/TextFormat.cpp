/*
 * Formats printf-style text into a std::string: one vsnprintf pass measures the length, and a
 * second fills a buffer sized to fit.
 */
#include "platform/TextFormat.h"

#include <vector>

std::string StringVPrintf(const char* format, va_list args) {
    va_list copy;
    // Measuring consumes its va_list, so it uses a copy and leaves args intact for the real write.
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(needed));
}

std::string StringPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = StringVPrintf(format, args);
    va_end(args);
    return text;
}
