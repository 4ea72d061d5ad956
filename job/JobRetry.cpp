/*
 * Implements the AT command retries and the wait for a card to return after a reset. Both loops
 * check the line's stop flag between steps and in every pause.
 */
#include "job/JobRetry.h"

#include "job/JobHost.h"
#include "job/LineSteps.h"

namespace {

constexpr uint32_t kSearchPauseMs = 1000;
constexpr uint32_t kReconnectPauseMs = 1000;
constexpr uint32_t kAtRetryPauseMs = 2000;

}  // namespace

void SendAt(LineSteps& steps, const char* command) {
    const std::atomic<bool>& stop = steps.Context().stopRequested;
    // The stop flag is checked after a failed try, before the port is reopened and the pause is
    // taken.
    for (int i = 0; i < 3; ++i) {
        if (steps.SendAtCommand(command) || stop.load()) return;
        steps.OpenDataPort();
        if (!Clock::SleepUnless(kAtRetryPauseMs, stop)) return;
    }
}

bool WaitForCardReturn(JobHost& host, LineSteps& steps, const CardReturnWait& wait) {
    const int line = steps.LineIndex();
    const std::atomic<bool>& stop = steps.Context().stopRequested;
    // This search has no limit; only a stop ends it while the ports stay missing.
    for (int search = 1;; ++search) {
        if (wait.pause == SearchPause::BeforeEachSearch && !Clock::SleepUnless(kSearchPauseMs, stop)) return false;
        const bool found = host.FindLinePorts(line);
        if (wait.pause == SearchPause::AfterEachSearch && !Clock::SleepUnless(kSearchPauseMs, stop)) return false;
        // The callback runs before the stop check and before the result counts, so it also runs on
        // the search that finds the ports.
        if (wait.afterSearch) wait.afterSearch(search);
        if (stop.load()) return false;
        if (found) break;
    }
    for (int cycle = 0; cycle < kReconnectCycles; ++cycle) {
        if (!Clock::SleepUnless(kReconnectPauseMs, stop)) return false;
        // Whether the DATA port opened is ignored. A DIAG port that fails to open moves on to the
        // next round without the no-answer pause.
        ThreeTries(stop, wait.dataPortRetryMs, [&] { return steps.OpenDataPort(); });
        if (!steps.OpenDiagPort()) continue;
        if (steps.ProbeCard()) break;
        // The probe's exchanges end at once on a stop; the card did not fail it.
        if (stop.load()) return false;
        if (wait.noAnswerPauseMs > 0 && !Clock::SleepUnless(wait.noAnswerPauseMs, stop)) return false;
    }
    // When all rounds pass without an answer, the result is still true unless a stop was raised.
    return !stop.load();
}
