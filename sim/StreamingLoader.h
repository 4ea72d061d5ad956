#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <vector>

class CardOutput;
class VirtualCard;

// The streaming RAM loader that runs after the downloader's GO (little-endian
// fields). It writes the partition table and the images into the card's flash
// (VirtualCard::flash) and answers each stream write with a block-written answer.
class StreamingLoader {
public:
    // Fault knobs, set by tests before the traffic they concern.
    struct Faults {
        std::set<uint32_t> dropAck;     // the first answer for each of these block addresses is not sent
        std::set<uint32_t> ackLate;     // ... is held back and sent after the answer to the next request
        std::set<uint32_t> corruptAck;  // ... goes out with a wrong FCS
        int silentAfterWrites = -1;     // after this many stream writes the loader hangs: no answers, no writes
        int refuseOpens = 0;            // the next n opens are answered with an error
        uint32_t refuseOpenCode = 15;   // ... of this code
        bool refuseClose = false;       // every close is answered with error 16
        int partitionStatusOnes = 0;    // the next n partition tables are answered with status 1
        // Requests that arrive but are lost inside the card: not carried out, not answered.
        std::map<uint32_t, int> swallowWrites;  // block address -> how many of its sends are lost
        int swallowCloses = 0;                  // the next n closes are lost
        // Sent in place of each lost request's answer: a late block-written answer for this
        // other block, which the host must not take for the lost request's own.
        std::optional<uint32_t> lateAckInstead;
    };
    static constexpr int kEverySend = std::numeric_limits<int>::max();
    Faults faults;

    // What the loader received in this session, in order.
    std::vector<uint32_t> writeAddresses;     // every stream write's address
    std::vector<uint8_t> partitionOverrides;  // override byte of every partition table
    int securityModes = 0;
    int closes = 0;

    // A fresh session, as after the downloader's GO or a reset.
    void Start();
    bool ImageOpen() const { return open_; }
    uint8_t OpenType() const { return openType_; }
    bool Hung() const { return hung_; }

    void HandleDiag(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);

private:
    void Answer(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
    void Write(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
    void PartitionTable(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
    // What a lost request gets instead of its answer.
    void AnswerLost(CardOutput& out);

    bool open_ = false;
    uint8_t openType_ = 0;
    bool hung_ = false;
    int writesSeen_ = 0;
    std::vector<uint8_t> heldAnswers_;  // framed answers waiting for the next request
};
