#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/CardMemory.h"

class CardOutput;
class VirtualCard;

// The card's boot downloader (DMSS protocol, big-endian fields), entered by the
// switch to the downloader. It keeps written bytes in its RAM at their addresses
// and, on GO at the RAM loader's address, starts the streaming loader.
class DmssDownloader {
public:
    static constexpr uint32_t kLoaderAddress = 0x00100000;
    static constexpr uint16_t kLargestWrite = 1017;

    // What the parameters answer reports.
    uint8_t protocolVersion = 8;
    uint8_t compatibleVersion = 2;
    uint8_t model = 0x1B;
    uint8_t flashSizeCode = 5;
    uint8_t flashType = 0x12;

    // Fault knob: refuse every write with a NAK of this reason (0: accept writes).
    uint16_t nakWritesReason = 0;

    // RAM contents and every write received (address, length), in order.
    struct WriteRecord {
        uint32_t address;
        size_t length;
    };
    CardMemory ram;
    std::vector<WriteRecord> writes;

    void HandleDiag(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
};
