#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// What was done to the virtual card, in the order the card saw it: one short entry per
// change of its state and per NV item, file or image the station touched, so a test can
// assert the order of a job's effects on the card. Entries:
//   "download switch query", "download switch <0|1>", "autorun <0|1>",
//   every AT command line as received, in capitals ("AT+XCDRUN=E"),
//   "offline", "online", "reset" (the firmware's mode changes),
//   "nv read <item>" (answered), "nv write <item>" (accepted),
//   "efs read <path>", "efs write <path>" (files opened),
//   "downloader", "downloader reset", "loader" (the loader started),
//   "partition table" (accepted), "image open <type>", "image closed <type>", "loader reset".
// Bounded: a card simulated for hours keeps its latest entries.
class CardHistory {
public:
    static constexpr size_t kLimit = 100000;

    void Add(std::string entry) {
        if (entries_.size() >= kLimit) entries_.erase(entries_.begin(), entries_.begin() + kLimit / 2);
        entries_.push_back(std::move(entry));
    }
    void Clear() { entries_.clear(); }
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};
