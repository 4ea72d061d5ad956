#pragma once
#include <cstdint>
#include <vector>

class CardOutput;
class VirtualCard;

// The card's boot downloader (DMSS protocol), entered by the switch to the downloader.
class DmssDownloader {
public:
    void HandleDiag(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
};
