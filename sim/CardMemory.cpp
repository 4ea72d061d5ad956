/*
 * Keeps sparse memory as a map from start address to runs of contiguous bytes. Write merges every
 * run that it overlaps or touches, so no two runs overlap or touch. Read fills the addresses no
 * run holds with `fill`. Covers relies on that rule to test a range against the single run
 * starting at or before it.
 */
#include "sim/CardMemory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

void CardMemory::Write(uint64_t address, const uint8_t* data, size_t length) {
    if (length == 0) return;
    const uint64_t end = address + length;
    // The segment that this write touches or extends from the left, if any.
    auto it = segments_.upper_bound(address);
    if (it != segments_.begin()) {
        auto prev = std::prev(it);
        // A run ending exactly at the write's address is extended: a run at 0x100 of 0x10 bytes
        // takes a write at 0x110.
        if (prev->first + prev->second.size() >= address) it = prev;
    }
    // Otherwise the write starts a new empty run at its own address.
    if (it == segments_.end() || it->first > address) it = segments_.emplace(address, std::vector<uint8_t>()).first;
    const uint64_t start = it->first;
    std::vector<uint8_t>& bytes = it->second;
    uint64_t newEnd = std::max<uint64_t>(start + bytes.size(), end);
    // Absorb the segments that the write reaches or touches on the right.
    for (auto next = std::next(it); next != segments_.end() && next->first <= newEnd;) {
        const uint64_t nextEnd = next->first + next->second.size();
        newEnd = std::max(newEnd, nextEnd);
        bytes.resize(static_cast<size_t>(newEnd - start));
        // Absorbed runs are copied in first and the new data last, so where they overlap the new
        // bytes win.
        std::memcpy(bytes.data() + (next->first - start), next->second.data(), next->second.size());
        next = segments_.erase(next);
    }
    // The run also grows when the write reaches past its end with no run to the right.
    if (bytes.size() < newEnd - start) bytes.resize(static_cast<size_t>(newEnd - start));
    std::memcpy(bytes.data() + (address - start), data, length);
}

std::vector<uint8_t> CardMemory::Read(uint64_t address, size_t length, uint8_t fill) const {
    std::vector<uint8_t> out(length, fill);
    const uint64_t end = address + length;
    auto it = segments_.upper_bound(address);
    // The run starting before the address may reach into the range, so the search starts there.
    if (it != segments_.begin()) --it;
    for (; it != segments_.end() && it->first < end; ++it) {
        const uint64_t segEnd = it->first + it->second.size();
        const uint64_t from = std::max(address, it->first);
        const uint64_t to = std::min(end, segEnd);
        // That run may end before the range starts, and it is then skipped.
        if (from >= to) continue;
        std::memcpy(out.data() + (from - address), it->second.data() + (from - it->first),
                    static_cast<size_t>(to - from));
    }
    return out;
}

bool CardMemory::Covers(uint64_t address, size_t length) const {
    if (length == 0) return true;
    auto it = segments_.upper_bound(address);
    if (it == segments_.begin()) return false;
    --it;
    // Because runs never touch, a covered range always lies inside one run.
    return it->first <= address && it->first + it->second.size() >= address + length;
}

uint64_t CardMemory::Extent() const {
    if (segments_.empty()) return 0;
    const auto& last = *segments_.rbegin();
    // Extent is the end of the highest run, not the number of bytes held.
    return last.first + last.second.size();
}
