/*
 * Buffers the station's bytes and cuts them into inputs. Next drops leading flags and returns an
 * AT line when one ends with CR before any flag. Otherwise it unescapes the bytes up to the next
 * flag and checks their FCS.
 */
#include "sim/CardRequestReader.h"

#include <algorithm>

#include "link/FrameCodec.h"

void CardRequestReader::Feed(const uint8_t* data, size_t length) { buffer_.insert(buffer_.end(), data, data + length); }

bool CardRequestReader::Next(CardInput& input) {
    for (;;) {
        // Opening flags and empty frames carry nothing.
        size_t skip = 0;
        while (skip < buffer_.size() && buffer_[skip] == frame::kFlag) ++skip;
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(skip));
        if (buffer_.empty()) return false;

        auto flag = std::find(buffer_.begin(), buffer_.end(), frame::kFlag);
        auto cr = std::find(buffer_.begin(), buffer_.end(), uint8_t('\r'));
        // A case-insensitive AT at the start marks text, so at$qcdmg followed by CR is taken
        // whole.
        bool text = buffer_.size() >= 2 && (buffer_[0] | 0x20) == 'a' && (buffer_[1] | 0x20) == 't';
        if (text && cr != buffer_.end() && cr < flag) {
            input.kind = CardInput::Kind::Text;
            input.bytes.assign(buffer_.begin(), cr);
            buffer_.erase(buffer_.begin(), cr + 1);
            return true;
        }
        if (flag == buffer_.end()) return false;

        std::vector<uint8_t> unescaped;
        frame::UnescapeInto(buffer_.data(), static_cast<size_t>(flag - buffer_.begin()), unescaped);
        buffer_.erase(buffer_.begin(), flag + 1);
        // The bytes up to and including the flag are consumed either way. Fewer than two unescaped
        // bytes, or a bad FCS, yields BadFrame carrying the unescaped bytes.
        if (unescaped.size() < 2 || !frame::CheckFcs(unescaped.data(), unescaped.size())) {
            input.kind = CardInput::Kind::BadFrame;
            input.bytes = std::move(unescaped);
            return true;
        }
        // The last two bytes are the FCS.
        unescaped.resize(unescaped.size() - 2);
        input.kind = CardInput::Kind::Packet;
        input.bytes = std::move(unescaped);
        return true;
    }
}
