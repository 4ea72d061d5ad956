#include <cstring>

#include "commands/CommandTexts.h"
#include "commands/DiagCommands.h"
#include "link/LinkTexts.h"
#include "platform/TextFormat.h"

using namespace efs_packet;

bool DiagCommands::EfsFail(bool refusedByCard) {
    efsRefusedByCard_ = refusedByCard;
    SetMode(kModeDiag);
    return false;
}

namespace {

// The card's own refusal: its EFS2 reply, or a DIAG error packet (it starts with the
// error code, not with the request's 0x4B).
bool IsCardRefusal(const std::vector<uint8_t>& reply, const std::vector<uint8_t>& request) {
    return !reply.empty() && !request.empty() && reply[0] != request[0];
}

// Read and write replies echo the file offset they answer: a block of another offset
// must not be taken for this one.
bool EchoesOffset(const std::vector<uint8_t>& reply, uint32_t offset) {
    uint32_t echoed = 0;
    return !WordAt(reply, kReplyOffset, echoed) || echoed == offset;
}

}  // namespace

DiagCommands::EfsResult DiagCommands::EfsExchange(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply) {
    if (!RawExchange(request, 1, 5000)) return EfsResult::NoExchange;
    // The reply is unescaped before any field is read, so data bytes 0x7D and 0x7E
    // arrive as the card sent them; a damaged or foreign reply is not taken for one.
    switch (efs_packet::ReplyPacket(RawReply(), request, reply)) {
        case ReplyCheck::Ok: return EfsResult::Ok;
        case ReplyCheck::NoEndFlag: SetErrorText(link_text::kNoEndFlag); break;
        case ReplyCheck::BadFcs: SetErrorText(link_text::kWrongCrc); break;
        case ReplyCheck::OtherReply:
            // Most often a DIAG error packet (0x13 bad command) from a card without EFS2.
            SetErrorText(link_text::DiagErrorText(reply.empty() || reply[0] == request[0] ? 0 : reply[0]));
            break;
    }
    return EfsResult::BadReply;
}

// A failed exchange of open, file status, read or close leaves an empty error text
// (the file transfers report their own failure); a refused reply keeps its reason.
bool DiagCommands::EfsRun(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply) {
    EfsResult result = EfsExchange(request, reply);
    if (result == EfsResult::NoExchange) SetErrorText("");
    return result == EfsResult::Ok;
}

bool DiagCommands::EfsOpen(const std::string& path) {
    if (path.size() > kMaxPathLength) {
        // The card's path field holds 127 characters and the NUL.
        SetErrorText(StringPrintf(command_text::kEfsPathTooLong, path.c_str()));
        return EfsFail();
    }
    const std::vector<uint8_t> request = efs_packet::Open(EfsVariant(), path);
    std::vector<uint8_t> reply;
    if (!EfsRun(request, reply)) return EfsFail(IsCardRefusal(reply, request));
    uint32_t error = 0;
    if (WordAt(reply, kOpenError, error) && error != 0) {
        SetErrorText(StringPrintf(command_text::kEfsCardError, static_cast<int>(error)));
        return EfsFail(true);
    }
    efsRefusedByCard_ = false;
    return true;
}

bool DiagCommands::EfsFileSize(uint32_t& size) {
    std::vector<uint8_t> reply;
    if (!EfsRun(efs_packet::FileStat(EfsVariant()), reply)) return EfsFail();
    if (!WordAt(reply, kStatSize, size)) {
        SetErrorText(command_text::kReplyTooShort);
        return EfsFail();
    }
    return true;
}

bool DiagCommands::EfsRead(uint32_t count, uint32_t offset, uint32_t& got, std::span<uint8_t> data) {
    got = 0;
    if (count > kBlockSize) count = kBlockSize;
    std::vector<uint8_t> reply;
    if (!EfsRun(efs_packet::Read(EfsVariant(), count, offset), reply)) return EfsFail();
    if (!EchoesOffset(reply, offset)) {
        SetErrorText(command_text::kReplyForAnotherRequest);
        return EfsFail();
    }
    uint32_t delivered = 0, error = 0;
    if (!WordAt(reply, kReadCount, delivered) || !WordAt(reply, kReadError, error)) {
        SetErrorText(command_text::kReplyTooShort);
        return EfsFail();
    }
    if (error != 0) {
        SetErrorText(StringPrintf(command_text::kEfsCardError, static_cast<int>(error)));
        return EfsFail(true);
    }
    // Never more than was asked for, than the reply carries, or than the caller holds.
    if (delivered > count || delivered > reply.size() - kReadDataOffset || delivered > data.size()) {
        SetErrorText(
            StringPrintf(command_text::kEfsBadReadLength, static_cast<int>(delivered), static_cast<int>(count)));
        return EfsFail();
    }
    std::memcpy(data.data(), reply.data() + kReadDataOffset, delivered);
    got = delivered;
    return true;
}

bool DiagCommands::EfsWrite(uint32_t offset, std::span<const uint8_t> data) {
    if (data.size() > kBlockSize) {
        SetErrorText(StringPrintf(command_text::kEfsBlockTooLong, static_cast<int>(data.size())));
        return EfsFail();
    }
    std::vector<uint8_t> reply;
    if (EfsExchange(efs_packet::Write(EfsVariant(), offset, data), reply) != EfsResult::Ok) {
        WrapErrorText(command_text::kEfsWriteFailed);
        return EfsFail();
    }
    if (!EchoesOffset(reply, offset)) {
        SetErrorText(command_text::kReplyForAnotherRequest);
        WrapErrorText(command_text::kEfsWriteFailed);
        return EfsFail();
    }
    // A block the card did not take must not pass for written: the PC copy may be
    // all that is left of it.
    uint32_t written = 0, error = 0;
    if (WordAt(reply, kWriteError, error) && error != 0) {
        SetErrorText(StringPrintf(command_text::kEfsCardError, static_cast<int>(error)));
        WrapErrorText(command_text::kEfsWriteFailed);
        return EfsFail();
    }
    if (WordAt(reply, kWriteCount, written) && written != data.size()) {
        SetErrorText(
            StringPrintf(command_text::kEfsBadReadLength, static_cast<int>(written), static_cast<int>(data.size())));
        WrapErrorText(command_text::kEfsWriteFailed);
        return EfsFail();
    }
    return true;
}

bool DiagCommands::EfsClose() {
    std::vector<uint8_t> reply;
    if (!EfsRun(efs_packet::Close(EfsVariant()), reply)) return EfsFail();
    // A card may only commit a written file when it is closed: a refused close means
    // the card may not hold what was written.
    uint32_t error = 0;
    if (WordAt(reply, kCloseError, error) && error != 0) {
        SetErrorText(StringPrintf(command_text::kEfsCardError, static_cast<int>(error)));
        return EfsFail();
    }
    return true;
}
