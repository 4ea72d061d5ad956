/*
 * Keeps the blocks in flight as a fixed array of outstanding addresses, oldest first, and a capped
 * list of missing ones. Acknowledgements remove blocks from the array and move any older, skipped
 * blocks to the missing list.
 */
#include "download/AckWindow.h"

#include <algorithm>

bool AckWindow::AddOutstanding(uint32_t address) {
    if (outstandingCount_ >= kOutstandingSlots) return false;
    outstanding_[outstandingCount_++] = address;
    return true;
}

void AckWindow::AddMissing(uint32_t address) {
    ++missingTotal_;
    // The total grows for every missing block, so MissingOverflow can tell when the stored list
    // fell short.
    if (missing_.size() < kMissingCapacity) missing_.push_back(address);
}

void AckWindow::MatchAcks(const uint32_t* acks, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t* begin = outstanding_.data();
        const uint32_t* end = begin + outstandingCount_;
        const uint32_t* found = std::find(begin, end, acks[i]);
        if (found == end) continue;
        // Example: with A B C D outstanding, an ack for C gives k = 2. A and B go to missing, D
        // shifts to the front and the count drops by 3 to 1. If an address is outstanding twice,
        // the oldest copy is matched.
        const size_t k = static_cast<size_t>(found - begin);
        for (size_t j = 0; j < k; ++j) AddMissing(outstanding_[j]);
        std::copy(outstanding_.begin() + static_cast<std::ptrdiff_t>(k + 1),
                  outstanding_.begin() + static_cast<std::ptrdiff_t>(outstandingCount_), outstanding_.begin());
        outstandingCount_ -= k + 1;
    }
}

void AckWindow::MoveOutstandingToMissing() {
    for (size_t j = 0; j < outstandingCount_; ++j) AddMissing(outstanding_[j]);
    outstandingCount_ = 0;
}
