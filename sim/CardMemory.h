#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// Sparse byte store of the virtual card (the downloader's RAM, one flash image):
// bytes written at their addresses, later writes winning. Runs of neighbouring
// writes are kept as one segment, so a multi-megabyte image stays cheap.
class CardMemory {
public:
    void Write(uint64_t address, const uint8_t* data, size_t length);
    void Clear() { segments_.clear(); }
    bool Empty() const { return segments_.empty(); }

    // Bytes from address on; bytes never written read as fill.
    std::vector<uint8_t> Read(uint64_t address, size_t length, uint8_t fill = 0xFF) const;
    // True when every byte of [address, address + length) was written.
    bool Covers(uint64_t address, size_t length) const;
    // End of the highest written byte (0 when nothing was written).
    uint64_t Extent() const;
    // Everything from address 0 to the extent; gaps read as 0xFF.
    std::vector<uint8_t> Contents() const { return Read(0, static_cast<size_t>(Extent())); }
    size_t SegmentCount() const { return segments_.size(); }

private:
    std::map<uint64_t, std::vector<uint8_t>> segments_;  // start address -> bytes, disjoint, not touching
};
