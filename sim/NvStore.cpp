/*
 * Keeps NV items in an ordered map from item number to 128 data bytes, an active flag, a read-only
 * flag and a refusal status. The Set* methods shape the card's state. Read and Write answer the
 * firmware with NV status codes. SeedDefaults fills a factory card, including the packed IMEI.
 * Read, Value and ActiveCount use find, but every other method uses operator[], which creates a
 * missing item as active with zero bytes.
 */
#include "sim/NvStore.h"

#include <algorithm>
#include <cstring>

void NvStore::Set(uint16_t item, std::span<const uint8_t> data) {
    // A missing item is created here. Zeroing first leaves zeros after shorter data, and data
    // longer than 128 bytes is cut at kDataSize: the 9 IMEI bytes leave bytes 9 to 127 zero.
    Item& it = items_[item];
    it.data.fill(0);
    std::memcpy(it.data.data(), data.data(), std::min(data.size(), kDataSize));
    it.active = true;
}

void NvStore::SetInactive(uint16_t item) {
    Item& it = items_[item];
    it.data.fill(0);
    it.active = false;
}

// On an unknown item this also creates it active with zero bytes, so it then reads as done.
void NvStore::SetReadOnly(uint16_t item, bool readOnly) { items_[item].readOnly = readOnly; }

void NvStore::SetWriteRefusal(uint16_t item, uint16_t status) { items_[item].writeRefusal = status; }

uint16_t NvStore::Read(uint16_t item, Data& data) const {
    // Zeroing before the lookup gives zeros on the not-active path as well.
    data.fill(0);
    auto it = items_.find(item);
    if (it == items_.end() || !it->second.active) return kNotActive;
    data = it->second.data;
    return kDone;
}

uint16_t NvStore::Write(uint16_t item, std::span<const uint8_t, kDataSize> data) {
    Item& it = items_[item];
    // The refusal is checked before read-only, so an item with both reports the refusal status.
    if (it.writeRefusal != 0) return it.writeRefusal;
    if (it.readOnly) return kReadOnly;
    std::memcpy(it.data.data(), data.data(), kDataSize);
    it.active = true;
    return kDone;
}

std::optional<NvStore::Data> NvStore::Value(uint16_t item) const {
    auto it = items_.find(item);
    if (it == items_.end() || !it->second.active) return std::nullopt;
    return it->second.data;
}

size_t NvStore::ActiveCount() const {
    // Items created only by SetReadOnly or SetWriteRefusal count here too, since they start
    // active.
    return static_cast<size_t>(std::count_if(items_.begin(), items_.end(), [](auto& p) { return p.second.active; }));
}

void NvStore::SetImei(const std::string& digits) {
    // Missing or non-digit positions count as digit 0.
    auto digit = [&](size_t i) -> uint8_t {
        return i < digits.size() && digits[i] >= '0' && digits[i] <= '9' ? uint8_t(digits[i] - '0') : 0;
    };
    uint8_t data[9] = {8};
    data[1] = uint8_t((digit(0) << 4) | 0x0A);
    // For "490154203237518": byte 1 is 0x4A, byte 2 holds digits 9 and 0 as 0x09, and byte 3 holds
    // 1 and 5 as 0x51.
    for (size_t b = 2; b <= 8; ++b) {
        size_t first = 2 * b - 3;  // byte 2 holds digits 1 and 2, byte 8 digits 13 and 14
        data[b] = uint8_t(digit(first) | (digit(first + 1) << 4));
    }
    Set(550, data);
}

void NvStore::SeedDefaults(const std::string& imei) {
    // Values that differ from item to item, so a mixed-up restore shows.
    auto seed = [&](uint16_t item) {
        Data data{};
        // Between 4 and 43 bytes are used. For item 22, 26 bytes, starting 154, 167, 180.
        size_t used = 4 + item % 40;
        for (size_t k = 0; k < used; ++k) data[k] = uint8_t(item * 7 + k * 13 + (item >> 8));
        Set(item, data);
    };
    const std::pair<uint16_t, uint16_t> ranges[] = {
        {0, 0},     {22, 22},   {90, 90},   {141, 141}, {148, 148},   {519, 525},     {529, 545},
        {569, 573}, {724, 735}, {740, 805}, {856, 876}, {1057, 1095}, {20457, 20462}, {20471, 20480},
    };
    for (auto [first, last] : ranges) {
        // The uint32_t counter keeps item <= last from wrapping.
        for (uint32_t item = first; item <= last; ++item) seed(static_cast<uint16_t>(item));
    }
    SetImei(imei);
    SetInactive(7);
    // Item 1 gets its value before it is made read-only, since SetReadOnly leaves the data as it
    // is.
    seed(1);
    SetReadOnly(1, true);
}
