/*
 * Collects everything one reply sends into a single byte buffer. Packet frames a packet with the
 * frame codec and appends the frame. Raw and Text append bytes unchanged. The buffer ends up
 * holding every piece in the order of the calls.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "link/FrameCodec.h"

// What the card sends back for one request: framed packets and raw bytes, in order.
class CardOutput {
public:
    void Packet(const std::vector<uint8_t>& packet, bool leadingFlag) {
        auto frame = frame::BuildFrame(packet.data(), packet.size(), leadingFlag);
        bytes_.insert(bytes_.end(), frame.begin(), frame.end());
    }
    void Raw(const uint8_t* data, size_t length) { bytes_.insert(bytes_.end(), data, data + length); }
    void Raw(const std::vector<uint8_t>& data) { Raw(data.data(), data.size()); }
    // Copies characters up to the terminating NUL; the NUL itself is not appended.
    void Text(const char* text) {
        while (*text) bytes_.push_back(static_cast<uint8_t>(*text++));
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    bool Empty() const { return bytes_.empty(); }

private:
    std::vector<uint8_t> bytes_;
};
