#include "job/JobRetry.h"

#include "job/JobHost.h"
#include "job/LineSteps.h"

namespace {

constexpr uint32_t kSearchPauseMs = 1000;
constexpr uint32_t kReconnectPauseMs = 1000;
constexpr uint32_t kAtRetryPauseMs = 2000;

}  // namespace

void SendAt(LineSteps& steps, const char* command) {
    for (int i = 0; i < 3; ++i) {
        if (steps.SendAtCommand(command)) return;
        steps.OpenDataPort();
        Clock::Sleep(kAtRetryPauseMs);
    }
}

bool WaitForCardReturn(JobHost& host, LineSteps& steps, const CardReturnWait& wait) {
    const int line = steps.LineIndex();
    for (int search = 1;; ++search) {
        if (wait.pause == SearchPause::BeforeEachSearch) Clock::Sleep(kSearchPauseMs);
        const bool found = host.FindLinePorts(line);
        if (wait.pause == SearchPause::AfterEachSearch) Clock::Sleep(kSearchPauseMs);
        if (wait.afterSearch) wait.afterSearch(search);
        if (found) break;
        if (steps.Context().stopRequested.load()) return false;
    }
    for (int cycle = 0; cycle < kReconnectCycles; ++cycle) {
        Clock::Sleep(kReconnectPauseMs);
        ThreeTries(wait.dataPortRetryMs, [&] { return steps.OpenDataPort(); });
        if (!steps.OpenDiagPort()) continue;
        if (steps.ProbeCard()) break;
        if (wait.noAnswerPauseMs > 0) Clock::Sleep(wait.noAnswerPauseMs);
    }
    return true;
}
