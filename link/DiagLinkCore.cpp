#include "link/DiagLinkCore.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "link/FrameCodec.h"
#include "link/LinkTexts.h"
#include "platform/Clock.h"
#include "platform/TextFormat.h"
#include "platform/Timeout.h"

void DiagLinkCore::ResetRequest() {
    scratchText_.clear();
    extraLength_ = 0;
    extraData_.fill(0);
    replyLength_ = 0;
    replyArea_.fill(0);
    requestLength_ = 0;
    requestArea_.fill(0);
}

void DiagLinkCore::WrapErrorText(const char* format) {
    scratchText_ = StringPrintf(format, errorText_.c_str());
    errorText_ = scratchText_;
}

void DiagLinkCore::WrapErrorText(const char* format, int number) {
    scratchText_ = StringPrintf(format, number, errorText_.c_str());
    errorText_ = scratchText_;
}

bool DiagLinkCore::AppendPacketBytes(const uint8_t* bytes, size_t length) {
    if (requestLength_ + length > kRequestAreaSize) return false;
    if (length > 0) std::memcpy(requestArea_.data() + requestLength_, bytes, length);
    requestLength_ += static_cast<uint32_t>(length);
    return true;
}

bool DiagLinkCore::BuildPacket() { return AppendPacketBytes(commandRecord_.data(), commandLength_); }

bool DiagLinkCore::SetRawRequest(const uint8_t* packet, size_t length) {
    requestLength_ = 0;
    return AppendPacketBytes(packet, length);
}

bool DiagLinkCore::BuildFrame() {
    if (mode_ != kModeRawDiag) {
        requestLength_ = 0;
        if (!BuildPacket()) {
            errorText_ = link_text::kRequestTooLarge;
            return false;
        }
    }
    std::vector<uint8_t> frame =
        frame::BuildFrame(requestArea_.data(), requestLength_, mode_ == kModeDmss || mode_ == kModeStream);
    if (frame.size() > kRequestAreaSize) {
        errorText_ = link_text::kRequestTooLarge;
        requestLength_ = 0;
        return false;
    }
    std::memcpy(requestArea_.data(), frame.data(), frame.size());
    requestLength_ = static_cast<uint32_t>(frame.size());
    return true;
}

void DiagLinkCore::BuildStreamWriteFrame(const uint8_t* data, uint32_t address, uint32_t length) {
    std::vector<uint8_t> frame = frame::BuildStreamWriteFrame(data, address, length);
    if (frame.size() > kRequestAreaSize) {
        requestLength_ = 0;
        return;
    }
    std::memcpy(requestArea_.data(), frame.data(), frame.size());
    requestLength_ = static_cast<uint32_t>(frame.size());
}

bool DiagLinkCore::Pause(uint32_t ms) const {
    if (stop_ == nullptr) {
        Clock::Sleep(ms);
        return true;
    }
    return Clock::SleepUnless(ms, *stop_);
}

bool DiagLinkCore::EndStopped() {
    replyLength_ = 0;
    errorText_ = link_text::kStopped;
    return false;
}

bool DiagLinkCore::ReadReply(uint16_t count) {
    int got = port_.Read(replyArea_.data(), count);
    replyLength_ = static_cast<uint16_t>(got > 0 ? got : 0);
    return got > 0;
}

bool DiagLinkCore::Exchange(uint8_t tries, uint32_t timeoutMs) {
    if (!BuildFrame()) return false;
    bool result = true;
    const bool slowPoll = mode_ == kModeDiag && (commandRecord_[0] == 0x26 || commandRecord_[0] == 0x27);
    const uint32_t pauseMs = slowPoll ? 30 : 10;
    for (unsigned attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0 && StopRequested()) return EndStopped();
        int written = port_.Write(requestArea_.data(), static_cast<int>(requestLength_));
        if (written < static_cast<int>(requestLength_)) {
            errorText_ = link_text::kCannotSend;
            result = false;
            continue;
        }
        const Timeout timeout(timeoutMs);
        int first = 0;
        for (;;) {
            if (StopRequested()) return EndStopped();
            first = port_.BytesWaiting();
            Clock::Sleep(pauseMs);
            int second = port_.BytesWaiting();
            if (first >= 1 && second == first) break;
            if (timeout.Passed()) break;
        }
        if (first <= 0) {
            replyLength_ = 0;
            errorText_ = link_text::kCannotReceive;
            result = false;
            continue;
        }
        if (first > static_cast<int>(kReplyLimit)) {
            // Left in the queue: the next Write discards it.
            errorText_ = link_text::kTooLarge;
            result = false;
            continue;
        }
        if (!ReadReply(static_cast<uint16_t>(first))) {
            errorText_ = link_text::kCannotReceive;
            result = false;
            continue;
        }
        if (mode_ == kModeDiag) {
            if (replyArea_[0] == commandRecord_[0]) {
                result = UnframeReply();
                if (result) return true;
            } else {
                errorText_ = link_text::DiagErrorText(replyArea_[0]);
                result = false;
            }
        } else if (mode_ == kModeDmss || mode_ == kModeStream) {
            result = UnframeReply();
            if (result) return true;
        }
        // Raw DIAG: the caller reads the reply area itself; every attempt is made.
    }
    return result;
}

bool DiagLinkCore::ExchangeBurst(uint32_t timeoutMs) {
    if (!BuildFrame()) return false;
    int written = port_.WriteKeepInput(requestArea_.data(), static_cast<int>(requestLength_));
    if (written < static_cast<int>(requestLength_)) {
        errorText_ = link_text::kCannotSend;
        return false;
    }
    return ReadBurst(Timeout(timeoutMs));
}

bool DiagLinkCore::ReadBurst(const Timeout& timeout) {
    bool stable = false;
    for (;;) {
        if (StopRequested()) return EndStopped();
        Clock::Sleep(8);
        int first = port_.BytesWaiting();
        Clock::Sleep(5);
        int second = port_.BytesWaiting();
        if (first != 0 && second == first) {
            stable = true;
            break;
        }
        if (timeout.Passed()) break;
    }
    errorText_ = StringPrintf(link_text::kBurstTime, static_cast<int>(timeout.ElapsedMs()));
    if (!stable) {
        errorText_ = link_text::kCannotReceive;
        return false;
    }
    if (!ReadReply(static_cast<uint16_t>(kReplyLimit))) {
        errorText_ = link_text::kCannotReceive;
        return false;
    }
    return SplitReplyFrames();
}

bool DiagLinkCore::SendFrame() {
    Clock::Sleep(1);
    int written = port_.WriteKeepInput(requestArea_.data(), static_cast<int>(requestLength_));
    if (written < static_cast<int>(requestLength_) || requestLength_ == 0) {
        errorText_ = link_text::kCannotSend;
        return false;
    }
    return true;
}

bool DiagLinkCore::UnframeReply() {
    size_t n = std::min<size_t>(replyLength_, kReplyLimit);
    rawReplyLength_ = static_cast<uint16_t>(n);
    size_t start = 0;
    if (mode_ == kModeDmss || mode_ == kModeStream) {
        if (n == 0 || replyArea_[0] != frame::kFlag) {
            std::memmove(replyArea_.data() + 1, replyArea_.data(), n);
            replyArea_[0] = frame::kFlag;
            ++n;
        }
        start = 1;
    }
    std::vector<uint8_t> unescaped;
    unescaped.reserve(n);
    frame::UnescapeInto(replyArea_.data() + start, n - start, unescaped);
    if (unescaped.empty() || unescaped.back() != frame::kFlag) {
        errorText_ = link_text::kNoEndFlag;
        return false;
    }
    unescaped.pop_back();
    std::memcpy(replyArea_.data(), unescaped.data(), unescaped.size());
    replyLength_ = static_cast<uint16_t>(unescaped.size());
    if (replyLength_ < 2 || !frame::CheckFcs(replyArea_.data(), replyLength_)) {
        errorText_ = link_text::kWrongCrc;
        return false;
    }
    replyRecord_[0] = replyArea_[0];
    if (mode_ == kModeRawDiag) return true;
    return ParseReply();
}

bool DiagLinkCore::SplitReplyFrames() {
    BeginBurst();
    size_t n = std::min<size_t>(replyLength_, kReplyLimit);
    std::vector<uint8_t> bytes;
    bytes.reserve(n + 1);
    if (n == 0 || replyArea_[0] != frame::kFlag) bytes.push_back(frame::kFlag);
    bytes.insert(bytes.end(), replyArea_.begin(), replyArea_.begin() + static_cast<std::ptrdiff_t>(n));

    bool ok = true;
    bool open = false;
    size_t frameStart = 0;
    std::vector<uint8_t> packet;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != frame::kFlag) continue;
        if (!open) {
            open = true;
            frameStart = i + 1;
            continue;
        }
        open = false;
        packet.clear();
        frame::UnescapeInto(bytes.data() + frameStart, i - frameStart, packet);
        if (packet.size() < 2 || !frame::CheckFcs(packet.data(), packet.size())) {
            errorText_ = link_text::kBurstCrc;
            ok = false;
            continue;
        }
        if (!HandleBurstPacket(packet.data(), packet.size() - 2)) ok = false;
    }
    return ok;
}
