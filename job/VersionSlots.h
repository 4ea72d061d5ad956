#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "commands/DiagPackets.h"

// The slots the station reads: the inner version name and the release version.
inline constexpr size_t kInnerVersionSlot = 1;
inline constexpr size_t kReleaseVersionSlot = 8;

// Slot k (0 to 8) of a card's version block: the text at offset 1 + 31·k, up to its NUL
// and at most 31 bytes.
inline std::string VersionSlot(std::span<const uint8_t, diag_packet::kVersionBlockSize> block, size_t slot) {
    if (slot >= diag_packet::kVersionSlots) return {};
    const size_t start = 1 + diag_packet::kVersionSlotSize * slot;
    std::string text;
    for (size_t i = start; i < start + diag_packet::kVersionSlotSize && i < block.size() && block[i] != 0; ++i)
        text.push_back(static_cast<char>(block[i]));
    return text;
}
