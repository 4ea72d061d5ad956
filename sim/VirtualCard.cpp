/*
 * Routes what the station sends to whichever program the card runs now, and reports that program's
 * answer delay. Each entry point takes the card's recursive mutex, so a handler on the same thread
 * that re-enters the card does not deadlock. Bad frames are dropped, text lines reach only the
 * normal firmware, and intact packets go first to the test intercept and then to the active
 * personality.
 */
#include "sim/VirtualCard.h"

#include "sim/CardOutput.h"

void VirtualCard::HandleDiagInput(const CardInput& input, CardOutput& out) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    switch (input.kind) {
        case CardInput::Kind::BadFrame:
            // A frame that fails its check is dropped, as the card's framing layer does.
            return;
        case CardInput::Kind::Text:
            if (personality == Personality::Normal)
                normal.HandleDiagText(*this, std::string(input.bytes.begin(), input.bytes.end()), out);
            return;
        case CardInput::Kind::Packet: break;
    }
    // A hook that returns true has answered itself, so the personality never sees the packet and
    // its state does not change.
    if (intercept && intercept(input.bytes, out)) return;
    switch (personality) {
        case Personality::Normal: normal.HandleDiag(*this, input.bytes, out); break;
        case Personality::Downloader: downloader.HandleDiag(*this, input.bytes, out); break;
        case Personality::Loader: loader.HandleDiag(*this, input.bytes, out); break;
    }
}

void VirtualCard::HandleAtLine(const std::string& line, std::string& answer) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (personality == Personality::Normal) normal.HandleAt(*this, line, answer);
}

// Takes no lock of its own; each value is atomic, but the personality it picks is only consistent
// while the caller holds the mutex.
uint32_t VirtualCard::ReplyLatencyMs() const {
    switch (personality) {
        case Personality::Normal: return replyLatency.normalMs.load();
        case Personality::Downloader: return replyLatency.downloaderMs.load();
        case Personality::Loader: return replyLatency.loaderMs.load();
    }
    // Not reached for the three personalities; it keeps every path returning a value.
    return 0;
}
