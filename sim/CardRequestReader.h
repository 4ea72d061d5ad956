#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The card's side of the DIAG port framing: splits what the station sends into
// frames (FCS checked, unescaped) and plain text lines such as "AT$QCDMG\r".
struct CardInput {
    enum class Kind { Packet, BadFrame, Text };
    Kind kind = Kind::Packet;
    std::vector<uint8_t> bytes;  // packet without FCS, or the text line without its CR
};

class CardRequestReader {
public:
    void Feed(const uint8_t* data, size_t length);
    // Takes the next complete input; false when more bytes are needed.
    bool Next(CardInput& input);
    void Clear() { buffer_.clear(); }

private:
    std::vector<uint8_t> buffer_;
};
