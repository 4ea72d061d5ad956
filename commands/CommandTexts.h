#pragma once

// Failure texts of the normal-firmware commands (core DIAG, vendor 0x4B, EFS2). They
// are the card tool's own English wording, kept letter for letter (the station has no
// Chinese form of them); each %s receives the reason that was in the link's error text.
namespace command_text {

// Core DIAG.
inline constexpr const char* kGetEsnFailed = "Cannot Get the ESN Number of the Phone, Since %s";
inline constexpr const char* kOfflineFailed = "Cannot Put the Phone Offline, Since %s";
inline constexpr const char* kResetFailed = "Cannot Reset the Phone, Since %s";
inline constexpr const char* kBuildTextFailed = "Cannot get software version from the mobile, Since %s";
inline constexpr const char* kVersionStringsFailed = "Cannot get 9 software version from the mobile, Since %s";
// The exchange failed (%d the item) ...
inline constexpr const char* kNvReadFailed = "cannot read #%d NVItem, since %s";
// ... or the card answered with an NV status (note the blank in "NV Item").
inline constexpr const char* kNvReadStatus = "cannot read #%d NV Item, since %s";
inline constexpr const char* kNvWriteFailed = "Cannot write #%d NVItem, Since %s";
inline constexpr const char* kNvWriteStatus = "Cannot Write #%d NVItem, Since %s";
inline constexpr const char* kSwitchToDownloaderFailed = "Cannot Switch to Downloader, Since %s";
inline constexpr const char* kCommunicationFailed = "Cannot communicate with the mobile, Since %s";

// Vendor 0x4B.
inline constexpr const char* kDownloadCheckFailed = "Cannot pass the download check, Since %s";
inline constexpr const char* kDownloadCheckPublicKey = "Cannot pass the download check, Since public key error";
inline constexpr const char* kDownloadCheckMainVersion = "Cannot pass the download check, Since main ver error";
inline constexpr const char* kDownloadCheckCompareVersion = "Cannot pass the download check, Since compare ver error";
inline constexpr const char* kAutorunFailed = "Cannot Set Autorun , Since %s";
inline constexpr const char* kChallengeFailed = "Cannot get value from the mobile, Since %s";

// EFS2.
inline constexpr const char* kEfsWriteFailed = "Write file sequence block operation failed, Since %s";

// Our own texts for input that is refused before anything is sent, and for replies
// too short to hold the fields a command reads.
inline constexpr const char* kReplyTooShort = "The Received Data from the Phone is Too Short";
// A reply whose echo (command code, NV item, mode, sub-command, file offset) is not
// the request's: it belongs to another request and is not taken.
inline constexpr const char* kReplyForAnotherRequest = "The Received Data from the Phone answers another request";
inline constexpr const char* kEfsPathTooLong = "the card file path \"%s\" is longer than 127 characters";
inline constexpr const char* kEfsBlockTooLong = "a card file block holds at most 512 bytes, not %d";
inline constexpr const char* kEfsCardError = "the Phone reports file system error %d";
inline constexpr const char* kEfsBadReadLength = "the Phone returned %d bytes for a read of %d";

// NV status values of the 0x26/0x27 replies put into words (empty for 0 and unknown values).
inline const char* NvStatusText(int status) {
    switch (status) {
        case 1: return "Request is queued";
        case 2: return "Unrecognizable command field";
        case 3: return "The NVM is full";
        case 4: return "Command failed, reason other than NVM was full";
        case 5: return "Variable was not active";
        case 6: return "Bad parameter in command block";
        case 7: return "Parameter is write-protected and thus read only";
        case 8: return "Item not valid for Target";
        case 9: return "free memory exhausted";
        case 10: return "address is not a valid allocation ";  // the trailing blank is the card tool's
        default: return "";
    }
}

}  // namespace command_text
