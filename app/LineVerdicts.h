#pragma once
#include <array>
#include <mutex>
#include <optional>
#include <string>

#include "job/LineSettings.h"
#include "job/LineStatus.h"

// The last verdict of each line: how its job ended (Pass, Fail or Stopped), the text it
// ended with and the IMEI of the card it concerns. The view keeps it on the panel until
// the line's next START or a card with another IMEI. Set by a job's release, read and
// cleared by the line's watch and by START: every call takes the table's own lock, and
// none is held across a panel update.
struct LineVerdict {
    LineStatus status = LineStatus::Fail;
    std::string text;
    std::string imei;  // empty, or not a valid IMEI, when the card was not known
};

class LineVerdicts {
public:
    void Set(int line, LineVerdict verdict);
    std::optional<LineVerdict> Get(int line) const;
    bool Held(int line) const { return Get(line).has_value(); }
    // True when a verdict was held (and is now gone).
    bool Clear(int line);
    // Clears the verdict when it concerns another card than the one with `imei` (a valid
    // IMEI just read): both IMEIs valid and different. A verdict whose card was not known
    // stays, so the card it concerns can never lose it by coming back. True when cleared.
    bool ClearForOtherCard(int line, const std::string& imei);

    // Fifteen decimal digits, not all zero (an erased item reads otherwise).
    static bool IsValidImeiText(const std::string& imei);

private:
    mutable std::mutex mutex_;
    std::array<std::optional<LineVerdict>, kLineCount> verdicts_;
};
