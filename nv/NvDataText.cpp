/*
 * Formats an item's data for the action log by trimming trailing zero bytes and hex-printing the
 * rest, sixteen bytes per line.
 */
#include "nv/NvDataText.h"

#include <cstdio>

std::string NvDataText(std::span<const uint8_t, 128> data) {
    size_t end = data.size();
    while (end > 0 && data[end - 1] == 0) --end;
    if (end == 0) return "All_Zero";
    std::string text;
    text.reserve(end * 3 + end / 16);
    for (size_t i = 0; i < end; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%.2X ", static_cast<unsigned>(data[i]));
        text += hex;
        if ((i + 1) % 16 == 0 && i + 1 < end) text += '\n';
    }
    return text;
}
