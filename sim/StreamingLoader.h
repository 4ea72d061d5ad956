#pragma once
#include <cstdint>
#include <vector>

class CardOutput;
class VirtualCard;

// The streaming RAM loader that runs after the downloader's GO.
class StreamingLoader {
public:
    void HandleDiag(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
};
