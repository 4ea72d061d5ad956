#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "sim/CardMemory.h"

// The virtual card's flash as the streaming loader leaves it: the partition table
// and, per image type, the bytes written at their addresses. It survives resets
// and changes of program, so a test can compare it with the release's image files.
struct CardFlash {
    struct Image {
        CardMemory bytes;
        bool closed = false;  // the loader answered its close: the image is complete
        int opens = 0;        // times the image was opened (each open erases it)
    };

    std::vector<uint8_t> partitionTable;
    std::map<uint8_t, Image> images;

    bool HasImage(uint8_t type) const { return images.count(type) != 0; }
    // The bytes of an image from address 0 on (empty for an image never opened).
    std::vector<uint8_t> Contents(uint8_t type) const {
        auto it = images.find(type);
        return it == images.end() ? std::vector<uint8_t>() : it->second.bytes.Contents();
    }
};
