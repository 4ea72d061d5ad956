#pragma once

// Failure texts of the serial link, the frame codec and the DIAG exchange. They
// exist in English only; the card's own wording is kept letter for letter.
namespace link_text {

inline constexpr const char* kCannotSend = "Port Cannot Send desired data to the Phone";
inline constexpr const char* kCannotReceive = "Port Cannot Receive Desired Data from the Phone";
inline constexpr const char* kTooLarge = "The Received Data from the Phone is Too Large";
inline constexpr const char* kNoEndFlag = "the Received Data is Wrong without End Flag(0x7e)";
inline constexpr const char* kWrongCrc = "the Received Data is Wrong with Wrong CRC Checksum";
inline constexpr const char* kBurstCrc = "the Received Data is Wrong with CRC Checksum";
inline constexpr const char* kBurstTime = "time is %d(ms)";
// Our own: the line's stop ended the exchange's wait for its reply.
inline constexpr const char* kStopped = "Stopped on the operator's request";
// Our own: a request whose frame cannot fit the request area is refused before sending.
inline constexpr const char* kRequestTooLarge = "The Request to the Phone is Too Large";

// DIAG error packets: the card answers with one of these codes instead of the command's.
inline const char* DiagErrorText(unsigned code) {
    switch (code) {
        case 0x13: return "Bad command";
        case 0x14: return "The Request packet has invalid or inconsistent parameters";
        case 0x15: return "The Request packet has an invalid length";
        case 0x18: return "the DMSS isn't in a particular mode";
        case 0x42: return "the correct SPC has not yet been entered to unlock service programming";
        case 0x47: return "the correct Security Password has not yet been entered to unlock the phone";
        default: return "unknow reason";
    }
}

}  // namespace link_text
