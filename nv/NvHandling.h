#pragma once
#include <array>
#include <cstdint>
#include <optional>

// What a download and the Restore NV job do with the card's NV items. The numbers are
// the order of the NV handling radios and what the command line's --nv-handling takes.
enum class NvHandling : int32_t {
    None = 0,           // no backup, no restore
    RfOnly = 1,         // backup; the restore passes over the IMEI item
    RfAndImei = 2,      // backup; the restore writes every item, the IMEI included
    DefaultNvFile = 3,  // no backup; the default NV file is loaded, all but the IMEI item
};

// The handlings in the order of the NV handling radios.
inline constexpr std::array<NvHandling, 4> kNvHandlings{NvHandling::None, NvHandling::RfOnly, NvHandling::RfAndImei,
                                                        NvHandling::DefaultNvFile};

// The handling of an outside number (0 to 3); nothing for any other number.
inline constexpr std::optional<NvHandling> NvHandlingFromNumber(long number) {
    if (number < 0 || number >= static_cast<long>(kNvHandlings.size())) return std::nullopt;
    return kNvHandlings[static_cast<size_t>(number)];
}

// The handlings that back the line's NV up before a download and restore that backup.
inline constexpr bool UsesLineBackup(NvHandling handling) {
    return handling == NvHandling::RfOnly || handling == NvHandling::RfAndImei;
}

// Whether a restore writes the IMEI item back: only a card's own backup holds its IMEI.
// A default NV file is meant for every card, so its item 550 would clone one IMEI.
inline constexpr bool RestoresImei(NvHandling handling) { return handling == NvHandling::RfAndImei; }
