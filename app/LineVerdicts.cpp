/*
 * Keeps one optional verdict per line behind a single mutex: each call locks, touches one slot and
 * returns a copy. at() throws std::out_of_range for a line outside 0 to kLineCount-1.
 */
#include "app/LineVerdicts.h"

#include <algorithm>

namespace {

size_t Index(int line) { return static_cast<size_t>(line); }

}  // namespace

void LineVerdicts::Set(int line, LineVerdict verdict) {
    std::lock_guard<std::mutex> lock(mutex_);
    verdicts_.at(Index(line)) = std::move(verdict);
}

std::optional<LineVerdict> LineVerdicts::Get(int line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return verdicts_.at(Index(line));
}

bool LineVerdicts::Clear(int line) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<LineVerdict>& verdict = verdicts_.at(Index(line));
    const bool held = verdict.has_value();
    verdict.reset();
    return held;
}

bool LineVerdicts::ClearForOtherCard(int line, const std::string& imei) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<LineVerdict>& verdict = verdicts_.at(Index(line));
    // Both IMEIs must be valid and must differ; e.g. a verdict stored with an empty IMEI stays
    // whatever card is read.
    if (!verdict || !IsValidImeiText(verdict->imei) || !IsValidImeiText(imei) || verdict->imei == imei) return false;
    verdict.reset();
    return true;
}

bool LineVerdicts::IsValidImeiText(const std::string& imei) {
    constexpr size_t kDigits = 15;
    return imei.size() == kDigits &&
           std::all_of(imei.begin(), imei.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           imei.find_first_not_of('0') != std::string::npos;
}
