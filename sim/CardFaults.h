#pragma once
#include <atomic>
#include <cstdint>

// Knobs that make one of the virtual card's ports misbehave, set by tests at any time.
struct PortFaults {
    std::atomic<uint32_t> replyDelayMs{0};  // clock ms before each answer
    std::atomic<bool> silent{false};        // read requests, answer nothing
    std::atomic<int> partialBytes{-1};      // send only the first N bytes of each answer
    std::atomic<uint32_t> trickleMs{0};     // send each answer a byte at a time, N clock ms apart
    // The longest real pause between two trickled bytes so far (a busy machine may stretch
    // the pauses past what a test assumes).
    std::atomic<uint32_t> longestTrickleGapUs{0};
    std::atomic<bool> garbageBefore{false};  // put noise bytes before each answer
    std::atomic<int> ignoreNext{0};          // leave the next N requests unanswered
    std::atomic<uint32_t> requestsSeen{0};   // requests received (counted even when silent)
    // A card that stops part-way: only the first N requests (counted by requestsSeen)
    // are answered, later ones get nothing; the port stays.
    std::atomic<int> answerOnly{-1};
    // A card pulled part-way: once N requests were received the port goes (the
    // in-process line is unplugged, the pty closed) without answering the Nth.
    std::atomic<int> pullAfter{-1};
};
