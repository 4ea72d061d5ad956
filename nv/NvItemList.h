#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The NV items a backup asks the card for: a fixed list of 1626 item numbers, walked
// in two stretches (0 to 8049, then 20457 to 20480); every other number is passed over.
namespace nv_items {

inline constexpr size_t kItemCount = 1626;
// The first stretch walks the numbers below kMainEnd and shows progress for each.
inline constexpr uint32_t kMainEnd = 8050;
// The second stretch: the RF calibration items, no progress, a longer pause.
inline constexpr uint32_t kLateFirst = 20457;
inline constexpr uint32_t kLateLast = 20480;
// Items whose loss fails the backup (the IMEI and item 22), unless the card
// reports them as not active.
inline constexpr uint16_t kItem22 = 22;
inline constexpr uint16_t kImeiItem = 550;

struct ItemRange {
    uint16_t first;
    uint16_t last;  // included
};

// The list as ascending, disjoint ranges.
std::span<const ItemRange> Ranges();
// Every item of the list, ascending.
std::vector<uint16_t> AllItems();

}  // namespace nv_items

// Membership in the NV item list.
bool IsBackupItem(uint32_t item);
