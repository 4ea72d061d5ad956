/*
 * Orders location strings the way they are read: characters compare one by one, but two digit runs
 * met at the same place compare by numeric value, and ties are broken so that only identical
 * strings compare equal. InLocationOrder sorts with this order and drops repeats.
 */
#include "device/LocationOrder.h"

#include <algorithm>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t DigitRunEnd(const std::string& text, size_t from) {
    while (from < text.size() && IsDigit(text[from])) ++from;
    return from;
}

// The first significant digit of a run (its last digit when all are zeros).
size_t SkipLeadingZeros(const std::string& text, size_t from, size_t end) {
    while (from + 1 < end && text[from] == '0') ++from;
    return from;
}

}  // namespace

bool LocationBefore(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const size_t aEnd = DigitRunEnd(a, i), bEnd = DigitRunEnd(b, j);
            const size_t aFrom = SkipLeadingZeros(a, i, aEnd), bFrom = SkipLeadingZeros(b, j, bEnd);
            // Without leading zeros the shorter run is the smaller number.
            if (aEnd - aFrom != bEnd - bFrom) return aEnd - aFrom < bEnd - bFrom;
            // Runs of equal length compare as text, which for digits is numeric order: "10"
            // against "12" stops at '0' < '2'.
            const int order = a.compare(aFrom, aEnd - aFrom, b, bFrom, bEnd - bFrom);
            if (order != 0) return order < 0;
            i = aEnd;
            j = bEnd;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;  // a prefix comes first
    // Equal on every value, as "007" and "7" are, so the plain text order decides ("007" first)
    // and the order stays strict.
    return a < b;
}

std::vector<std::string> InLocationOrder(std::vector<std::string> locations) {
    std::sort(locations.begin(), locations.end(), LocationBefore);
    // Only identical strings compare equal, so repeats sit side by side after sorting and unique
    // removes every one of them.
    locations.erase(std::unique(locations.begin(), locations.end()), locations.end());
    return locations;
}
