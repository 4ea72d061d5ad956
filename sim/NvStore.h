#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

// The card's NV items as its firmware keeps them: 128 data bytes per item. An item
// may be active (it has a value), inactive (known to the card, no value yet; also
// every number never written) or read-only. Writes need the SPC; the firmware checks
// that before it asks the store.
class NvStore {
public:
    static constexpr size_t kDataSize = 128;
    using Data = std::array<uint8_t, kDataSize>;

    // NV status values the card reports.
    static constexpr uint16_t kDone = 0;
    static constexpr uint16_t kNotActive = 5;
    static constexpr uint16_t kReadOnly = 7;

    // Gives item a value (shorter data is padded with zeros).
    void Set(uint16_t item, std::span<const uint8_t> data);
    // The item has no value: reads report "not active".
    void SetInactive(uint16_t item);
    void SetReadOnly(uint16_t item, bool readOnly);
    // Writes of item are refused with this status (0 lifts the refusal).
    void SetWriteRefusal(uint16_t item, uint16_t status);

    // Status of the read; data receives the value (zeros when not active).
    uint16_t Read(uint16_t item, Data& data) const;
    // Status of the write; a write gives an inactive item its value.
    uint16_t Write(uint16_t item, std::span<const uint8_t, kDataSize> data);

    // The value, when the item has one (for tests).
    std::optional<Data> Value(uint16_t item) const;
    size_t ActiveCount() const;

    // The card's IMEI in item 550: length byte 8, the first digit in the high nibble of
    // byte 1 (low nibble 0xA), then two digits per byte, low nibble first.
    void SetImei(const std::string& digits);

    // A card fresh from the factory: values for the identity and RF calibration items,
    // item 7 inactive, item 1 read-only.
    void SeedDefaults(const std::string& imei);

private:
    struct Item {
        Data data{};
        bool active = true;
        bool readOnly = false;
        uint16_t writeRefusal = 0;
    };
    std::map<uint16_t, Item> items_;
};
