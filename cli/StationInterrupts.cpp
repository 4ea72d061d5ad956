#include "cli/StationInterrupts.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include "cli/CliCommand.h"

namespace {

// Touched by the signal handler: lock-free atomics only.
std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<const char*> g_quitText{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void OnStationInterrupt(int) {
    if (g_interrupts.fetch_add(1) < 1) return;
    if (const char* text = g_quitText.load()) {
        size_t length = 0;
        while (text[length] != '\0') ++length;
        // Nothing to do about a failed write on the way out.
        (void)!::write(STDOUT_FILENO, text, length);
    }
    ::_exit(cli_exit::kFailed);
}

}  // namespace

void CatchStationInterrupts() {
    std::signal(SIGINT, OnStationInterrupt);
    std::signal(SIGTERM, OnStationInterrupt);
}

bool StationInterrupted() { return g_interrupts.load() > 0; }

void SetQuitText(const char* text) { g_quitText.store(text); }
