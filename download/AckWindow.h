#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The image writer's book of blocks in flight: the outstanding list (sent, not yet
// answered, oldest first) and the missing list (to be sent again with waiting at
// the end). Pure state, no I/O.
class AckWindow {
public:
    static constexpr size_t kOutstandingSlots = 64;
    // The writer gives up above 10000 missing blocks, so one more entry than that is
    // all the list ever needs; anything beyond is counted but not stored.
    static constexpr size_t kMissingCapacity = 10001;

    AckWindow() { missing_.reserve(kMissingCapacity); }

    // Appends a block just sent; false when the outstanding list is full.
    bool AddOutstanding(uint32_t address);
    // Takes the acknowledged addresses of one poll in order: an acknowledged block
    // that is outstanding is removed together with every older one, which count as
    // lost (the card answered a later block first) and go to the missing list.
    // Addresses that are not outstanding are ignored.
    void MatchAcks(const uint32_t* acks, size_t count);
    // Moves every outstanding block, oldest first, to the missing list.
    void MoveOutstandingToMissing();

    size_t OutstandingCount() const { return outstandingCount_; }
    uint32_t Outstanding(size_t index) const { return outstanding_[index]; }
    // Blocks declared missing so far, including any beyond the list's capacity.
    size_t MissingCount() const { return missingTotal_; }
    // True once a missing block could not be stored: the image has to fail.
    bool MissingOverflow() const { return missingTotal_ > missing_.size(); }
    const std::vector<uint32_t>& Missing() const { return missing_; }

private:
    void AddMissing(uint32_t address);

    std::array<uint32_t, kOutstandingSlots> outstanding_{};
    size_t outstandingCount_ = 0;
    std::vector<uint32_t> missing_;
    size_t missingTotal_ = 0;
};
