#pragma once
#include <cstdint>

#include "platform/Language.h"

// Texts of the flash download protocols and the image writer. Failure formats and
// reasons that end up in the link's error text exist in English only (the card
// tool's own wording, kept letter for letter, "reponse" included); the one report
// the operator sees in both languages has its Chinese form beside it.
namespace download_text {

// DMSS downloader commands.
inline constexpr const char* kDmssNopFailed = "Cannot Do No Operation, Since %s";
inline constexpr const char* kDmssParamsFailed = "Cannot Get flash Information, Since %s";
inline constexpr const char* kDmssGoFailed = "Cannot begin execution at an address, Since %s";
inline constexpr const char* kDmssWriteFailed = "Write a Block of Data to Memory Failed, Since %s";
inline constexpr const char* kUnknownText = "Unknown";

// Reason of a DMSS negative acknowledgement; an unknown reason has no text.
inline const char* DmssNakText(unsigned reason) {
    switch (reason) {
        case 1: return "invalid frame check sequence";
        case 2: return "destination address is invalid";
        case 3: return "operation length is invalid";
        case 4: return "packet was too short for this cmd";
        case 5: return "packet was too long for phone's buffer";
        case 6: return "packet command code was unknown";
        case 7: return "operation did not succeed";
        case 8: return "intelligent ID code was wrong";
        case 9: return "programming voltage out of range";
        case 10: return "readback verify did not match";
        case 11: return "not permitted without unlock";
        case 12: return "invalid security code";
        default: return "";
    }
}

// Streaming loader commands.
inline constexpr const char* kSecurityModeFailed = "Cannot go into security, Since %s";
inline constexpr const char* kPartitionFailed = "Cannot download partition, Since %s";
inline constexpr const char* kOpenMultiImageFailed = "Cannot open multi-image, Since %s";
inline constexpr const char* kStreamWriteFailed = "Write a Block of Data to Memory Failed, Since %s";

// Error code of a streaming 0x0D answer.
inline const char* StreamErrorText(uint32_t code) {
    switch (code) {
        case 2: return "Invalid destination address";
        case 3: return "Invalid length";
        case 4: return "Unexpected end of packet";
        case 5: return "Invalid Command";
        case 7: return "Operation failed";
        case 8: return "Wrong Flash Intelligent ID";
        case 9: return "Bad programming voltage";
        case 10: return "Write-verify failed";
        case 12: return "Incorrect security code";
        case 13: return "Cannot power down phone";
        case 14: return "NAND flash programming not supported";
        case 15: return "Command out of sequence";
        case 16: return "Close did not succeed";
        case 17: return "Incompatible feature bits";
        case 18: return "Out of space";
        default: return "Illegal reason";
    }
}

// Our own reasons, where the card's answer says no more than "failed" and the error
// text would otherwise still hold the reason of some earlier command.
inline constexpr const char* kPartitionStatus = "the partition table was answered with status %d";
inline constexpr const char* kUnexpectedReply = "unexpected reply 0x%02X";
// Our own: variable data that cannot fit the 1024-byte extra-data area is refused
// before anything is sent.
inline constexpr const char* kExtraDataTooLarge = "%u bytes of data exceed the 1024-byte limit";

// Image writer reports.
inline constexpr const char* kOpenFileFail = "Open file fail!";
inline constexpr const char* kFileLengthWrong = "file length wrong!";
inline constexpr const char* kOpenMultiFail = "OpenMulti mode fail!";
inline constexpr const char* kRewriteBlocks = "re-write data block";
inline constexpr const char* kCloseFail = "ClosePacket Fail";
// Line number (from 1), then the count of blocks without an answer.
inline constexpr BilingualText kBlocksWaiting{"Line%d has %d data regions waiting reponse",
                                              "%d路下载过程中有%d块未响应的数据块"};
// Our own: the image file shrank or could not be read after it was opened.
inline constexpr BilingualText kReadFileFail{"Read file fail!", "读取文件失败!"};

}  // namespace download_text
