/*
 * Sends DIAG requests over the serial port and collects the replies. Requests are built as escaped
 * frames in the request area and replies are read into the reply area. BuildFrame turns the
 * command record, or a raw request, into a frame in place. Exchange writes the frame up to a given
 * number of tries, reads each reply through ReadArriving and checks it with UnframeReply, which
 * passes the packet to the ParseReply hook. ExchangeBurst and ReadBurst collect several frames at
 * once, and SplitReplyFrames gives each intact frame to HandleBurstPacket. Failures report through
 * errorText_, and a raised stop flag cuts waits short through EndStopped.
 */
#include "link/DiagLinkCore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "link/FrameCodec.h"
#include "link/LinkTexts.h"
#include "platform/Clock.h"
#include "platform/TextFormat.h"
#include "platform/Timeout.h"

// The areas are zero-filled as well as having their lengths reset, so no bytes from the last
// exchange stay readable through ReplyArea or ExtraData.
void DiagLinkCore::ResetRequest() {
    scratchText_.clear();
    extraLength_ = 0;
    extraData_.fill(0);
    replyLength_ = 0;
    replyArea_.fill(0);
    requestLength_ = 0;
    requestArea_.fill(0);
}

// The format reads errorText_ through c_str() while it is being formatted, so the result goes to
// scratchText_ first and is assigned to errorText_ only afterwards.
void DiagLinkCore::WrapErrorText(const char* format) {
    scratchText_ = StringPrintf(format, errorText_.c_str());
    errorText_ = scratchText_;
}

// The number comes before the old text: with format "step %d: %s", number 3 and old text "x", the
// result is "step 3: x".
void DiagLinkCore::WrapErrorText(const char* format, int number) {
    scratchText_ = StringPrintf(format, number, errorText_.c_str());
    errorText_ = scratchText_;
}

bool DiagLinkCore::AppendPacketBytes(const uint8_t* bytes, size_t length) {
    // Fails without copying when the bytes would run past the area, and leaves requestLength_
    // unchanged.
    if (requestLength_ + length > kRequestAreaSize) return false;
    // Skipping the copy on zero length lets a null bytes pointer pass.
    if (length > 0) std::memcpy(requestArea_.data() + requestLength_, bytes, length);
    requestLength_ += static_cast<uint32_t>(length);
    return true;
}

// commandLength_ starts at 1, so unless it is set the packet is just the command code.
bool DiagLinkCore::BuildPacket() { return AppendPacketBytes(commandRecord_.data(), commandLength_); }

// The length is reset first, so a raw request replaces the previous one instead of extending it.
bool DiagLinkCore::SetRawRequest(const uint8_t* packet, size_t length) {
    requestLength_ = 0;
    return AppendPacketBytes(packet, length);
}

bool DiagLinkCore::BuildFrame() {
    // In raw mode the request area already holds the packet placed by SetRawRequest; every other
    // mode rebuilds it from the command record on each call.
    if (mode_ != kModeRawDiag) {
        requestLength_ = 0;
        if (!BuildPacket()) {
            errorText_ = link_text::kRequestTooLarge;
            return false;
        }
    }
    // The frame is built in a separate vector because the request area is both its input and the
    // place it is copied back to.
    std::vector<uint8_t> frame =
        frame::BuildFrame(requestArea_.data(), requestLength_, mode_ == kModeDmss || mode_ == kModeStream);
    // Escaping can roughly double the size (2 * (n + 2) + 2 at worst), so a packet that fit the
    // area can still give a frame that does not.
    if (frame.size() > kRequestAreaSize) {
        errorText_ = link_text::kRequestTooLarge;
        requestLength_ = 0;
        return false;
    }
    std::memcpy(requestArea_.data(), frame.data(), frame.size());
    requestLength_ = static_cast<uint32_t>(frame.size());
    return true;
}

// No error text is set on oversize; the zero request length makes a later SendFrame fail with the
// cannot-send text.
void DiagLinkCore::BuildStreamWriteFrame(const uint8_t* data, uint32_t address, uint32_t length) {
    std::vector<uint8_t> frame = frame::BuildStreamWriteFrame(data, address, length);
    if (frame.size() > kRequestAreaSize) {
        requestLength_ = 0;
        return;
    }
    std::memcpy(requestArea_.data(), frame.data(), frame.size());
    requestLength_ = static_cast<uint32_t>(frame.size());
}

// Without a stop flag it sleeps the whole time and reports true.
bool DiagLinkCore::Pause(uint32_t ms) const {
    if (stop_ == nullptr) {
        Clock::Sleep(ms);
        return true;
    }
    return Clock::SleepUnless(ms, *stop_);
}

// The reply length is cleared so a partly read reply is not taken as a result.
bool DiagLinkCore::EndStopped() {
    replyLength_ = 0;
    errorText_ = link_text::kStopped;
    return false;
}

namespace {

// Without a closing flag a reply counts as complete once no byte came for this long
// (clock ms); NV item replies are long and get a longer pause.
constexpr uint32_t kQuietMs = 10;
constexpr uint32_t kNvQuietMs = 30;

// The bytes end with a complete frame: a closing flag with at least one other byte
// between it and the flag before it (or the start).
bool EndsWithFrame(const uint8_t* bytes, size_t count) {
    // For example "01 7E" counts, while "7E 7E" and a lone "7E" do not.
    return count >= 2 && bytes[count - 1] == frame::kFlag && bytes[count - 2] != frame::kFlag;
}

}  // namespace

// Capping the wait at one stop slice makes ReadArriving check StopRequested at least once per
// slice. Rounding up with a floor of 1 turns 0.3 ms into a 1 ms wait, so the loop never waits 0 ms
// and spins.
void DiagLinkCore::WaitForInput(double realMs) {
    const double capped = std::min(realMs, static_cast<double>(Clock::kStopSliceRealMs));
    const int waitMs = std::max(1, static_cast<int>(std::ceil(capped)));
    if (port_.WaitReadable(waitMs) == SerialDevice::InputWait::Gone) {
        // Nothing comes from a pulled card: let the wait pass as it would on a silent one.
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
}

DiagLinkCore::Arrival DiagLinkCore::ReadArriving(const Timeout& timeout, uint32_t quietMs, bool discardOverflow) {
    Arrival arrival;
    size_t count = 0;
    replyLength_ = 0;
    std::array<uint8_t, 512> dropped{};
    std::optional<Timeout> quiet;  // restarted by every byte that comes
    for (;;) {
        if (StopRequested()) {
            arrival.end = ArrivalEnd::Stopped;
            return arrival;
        }
        bool arrived = false;
        // Drains everything the port has right now before any end condition is judged.
        for (;;) {
            // room is zero once count reaches kReplyLimit; then bytes are either dropped or left
            // queued.
            const size_t room = kReplyLimit - count;
            int got = 0;
            if (room > 0) {
                got = port_.Read(replyArea_.data() + count, static_cast<int>(room));
                if (got > 0) count += static_cast<size_t>(got);
            } else if (discardOverflow) {
                got = port_.Read(dropped.data(), static_cast<int>(dropped.size()));
                if (got > 0) arrival.overflow = true;
            }
            if (got <= 0) break;
            arrived = true;
        }
        // Updated on every pass, so callers see the count read even after a time-out or a stop.
        replyLength_ = static_cast<uint16_t>(count);
        // The quiet timer starts only with the first byte; before that, only the overall time-out
        // ends a silent wait.
        if (arrived) quiet.emplace(quietMs);
        if (!discardOverflow && count == kReplyLimit) {
            arrival.end = ArrivalEnd::Full;
            return arrival;
        }
        // After an overflow the frame end is not trusted, because the middle of the reply is lost;
        // the read goes on until quiet or the time-out.
        if (!arrival.overflow && EndsWithFrame(replyArea_.data(), count)) {
            arrival.end = ArrivalEnd::Frame;
            return arrival;
        }
        if (quiet && quiet->Reached()) {
            arrival.end = ArrivalEnd::Quiet;
            return arrival;
        }
        if (timeout.Passed()) {
            arrival.end = ArrivalEnd::TimedOut;
            return arrival;
        }
        // Waits until whichever comes first: the end of the time-out or the end of the quiet
        // period.
        double waitMs = timeout.RemainingRealMs();
        if (quiet) waitMs = std::min(waitMs, quiet->RemainingRealMs());
        WaitForInput(waitMs);
    }
}

bool DiagLinkCore::Exchange(uint8_t tries, uint32_t timeoutMs) {
    if (!BuildFrame()) return false;
    bool result = true;
    // The quiet pause is chosen by the command code in byte 0 of the command record, and only in
    // DIAG mode.
    const bool nvItem = mode_ == kModeDiag && (commandRecord_[0] == 0x26 || commandRecord_[0] == 0x27);
    const uint32_t quietMs = nvItem ? kNvQuietMs : kQuietMs;
    for (unsigned attempt = 0; attempt < tries; ++attempt) {
        // The first attempt is not checked here, so its request is always written.
        if (attempt > 0 && StopRequested()) return EndStopped();
        int written = port_.Write(requestArea_.data(), static_cast<int>(requestLength_));
        // A short write counts as a failed attempt, and the loop moves on to the next try.
        if (written < static_cast<int>(requestLength_)) {
            errorText_ = link_text::kCannotSend;
            result = false;
            continue;
        }
        // An oversized answer is read to its end and dropped, so none of it is left to
        // arrive after the next request.
        const Arrival reply = ReadArriving(Timeout(timeoutMs), quietMs, true);
        if (reply.end == ArrivalEnd::Stopped) return EndStopped();
        if (replyLength_ == 0) {
            errorText_ = link_text::kCannotReceive;
            result = false;
            continue;
        }
        if (reply.overflow) {
            replyLength_ = 0;
            errorText_ = link_text::kTooLarge;
            result = false;
            continue;
        }
        if (mode_ == kModeDiag) {
            // A reply whose first byte differs from the command code is an error reply; its first
            // byte selects the text.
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
    // Returns the last recorded result; with tries 0 it returns true without any I/O after the
    // frame is built.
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
    const Arrival burst = ReadArriving(timeout, kBurstQuietMs, false);
    if (burst.end == ArrivalEnd::Stopped) return EndStopped();
    // On success the error text holds the elapsed time, unless a failing frame overwrites it while
    // the burst is split.
    errorText_ = StringPrintf(link_text::kBurstTime, static_cast<int>(timeout.ElapsedMs()));
    // A Full end (area filled) is still split; only a time-out or an empty read fails.
    if (burst.end == ArrivalEnd::TimedOut || replyLength_ == 0) {
        // Still growing at the time-out (or nothing at all): no burst to split.
        replyLength_ = 0;
        errorText_ = link_text::kCannotReceive;
        return false;
    }
    return SplitReplyFrames();
}

bool DiagLinkCore::SendFrame() {
    int written = port_.WriteKeepInput(requestArea_.data(), static_cast<int>(requestLength_));
    // A zero request length also fails, which catches an oversized BuildStreamWriteFrame.
    if (written < static_cast<int>(requestLength_) || requestLength_ == 0) {
        errorText_ = link_text::kCannotSend;
        return false;
    }
    return true;
}

bool DiagLinkCore::UnframeReply() {
    // rawReplyLength_ keeps the byte count from before unframing.
    size_t n = std::min<size_t>(replyLength_, kReplyLimit);
    rawReplyLength_ = static_cast<uint16_t>(n);
    size_t start = 0;
    if (mode_ == kModeDmss || mode_ == kModeStream) {
        // A missing opening flag is put in front using the area's spare byte; memmove handles the
        // overlap. For example, 5 bytes become 6 with the flag at index 0.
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
    // The closing flag is not an escape target, so it survives unescaping; if it is missing, the
    // reply was cut short.
    if (unescaped.empty() || unescaped.back() != frame::kFlag) {
        errorText_ = link_text::kNoEndFlag;
        return false;
    }
    unescaped.pop_back();
    // The unescaped packet is never longer than its input, so it fits back over the reply area.
    std::memcpy(replyArea_.data(), unescaped.data(), unescaped.size());
    replyLength_ = static_cast<uint16_t>(unescaped.size());
    // The two FCS bytes are still inside replyLength_, which is what CheckFcs expects.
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
    // The bytes are copied into a vector so that an opening flag can be prefixed without shifting
    // the reply area.
    if (n == 0 || replyArea_[0] != frame::kFlag) bytes.push_back(frame::kFlag);
    bytes.insert(bytes.end(), replyArea_.begin(), replyArea_.begin() + static_cast<std::ptrdiff_t>(n));

    bool ok = true;
    bool open = false;
    size_t frameStart = 0;
    std::vector<uint8_t> packet;
    // Flags alternate between opening and closing. For "01 02 7E 7E 03 04 7E", the prefixed flag
    // opens the first frame, the flag after 02 closes it, the next flag opens the second frame and
    // the last flag closes it. Bytes after the last closing flag are ignored.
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
        // A bad frame marks the burst failed, but the frames after it are still handled.
        if (packet.size() < 2 || !frame::CheckFcs(packet.data(), packet.size())) {
            errorText_ = link_text::kBurstCrc;
            ok = false;
            continue;
        }
        // The length passed excludes the two FCS bytes.
        if (!HandleBurstPacket(packet.data(), packet.size() - 2)) ok = false;
    }
    return ok;
}
