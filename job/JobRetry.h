#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/Clock.h"

class JobHost;
class LineSteps;

// The tries and waits the line jobs (and the card service commands) share. Every pause
// goes through the Clock; in a line job every pause also ends on the line's stop.

// Rounds of reopening the ports of a card that came back, until it answers.
inline constexpr int kReconnectCycles = 60;

// Up to three tries with a pause after each failure; true when one succeeded.
template <typename Step>
bool ThreeTries(uint32_t pauseMs, Step step) {
    for (int i = 0; i < 3; ++i) {
        if (step()) return true;
        Clock::Sleep(pauseMs);
    }
    return false;
}

// The same in a line job: once `stop` is raised no further try is made and no pause
// taken; false then.
template <typename Step>
bool ThreeTries(const std::atomic<bool>& stop, uint32_t pauseMs, Step step) {
    for (int i = 0; i < 3; ++i) {
        if (step()) return true;
        if (!Clock::SleepUnless(pauseMs, stop)) return false;
    }
    return false;
}

// An AT command on the line's DATA port, up to three tries; after a failed one the port
// is opened again and two seconds pass. Whether it was answered in the end is not used;
// the line's stop ends the tries.
void SendAt(LineSteps& steps, const char* command);

// Where the one-second pause of each port search falls.
enum class SearchPause { BeforeEachSearch, AfterEachSearch };

// How WaitForCardReturn waits; the jobs differ in these only.
struct CardReturnWait {
    SearchPause pause = SearchPause::BeforeEachSearch;
    // Called with the search's number (from 1) after each search and its pause, before
    // its result counts: the job's milestones on a long wait.
    std::function<void(int search)> afterSearch;
    // Between the three tries of opening the DATA port in each reconnect round.
    uint32_t dataPortRetryMs = 1000;
    // After a round whose DIAG port opened but whose card did not answer; 0: none.
    uint32_t noAnswerPauseMs = 0;
};

// Waits for the line's card to come back after a reset: its ports are searched once a
// second, without limit, until they are found; then up to kReconnectCycles rounds, each
// after a second's pause, reopen the DATA port and the DIAG port until the card answers.
// False when the line's stop ended the wait (at any point of it, pauses included). A card
// whose ports were found but which never answered still gives true: the job's next step
// fails on it with its own text.
bool WaitForCardReturn(JobHost& host, LineSteps& steps, const CardReturnWait& wait);
