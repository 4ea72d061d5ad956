#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/CardFaults.h"
#include "sim/CardFlash.h"
#include "sim/CardHistory.h"
#include "sim/CardRequestReader.h"
#include "sim/DmssDownloader.h"
#include "sim/NormalFirmware.h"
#include "sim/StreamingLoader.h"

class CardOutput;

// The simulated card: which program it runs (normal firmware, DMSS downloader,
// streaming loader) and the state of each. Port endpoints hand it what the station
// sent and send back what it answers; all calls are serialised by its mutex.
class VirtualCard {
public:
    enum class Personality { Normal, Downloader, Loader };
    // Things the card does that change how it shows itself on the bus.
    enum class Event { Reset, SwitchedToDownloader, LoaderStarted };

    Personality personality = Personality::Normal;
    NormalFirmware normal;
    DmssDownloader downloader;
    StreamingLoader loader;
    // Survives resets and changes of program; written by the streaming loader.
    CardFlash flash;
    // What the station did to the card, across its programs and resets.
    CardHistory history;

    PortFaults diagFaults;
    PortFaults dataFaults;

    // Clock ms from handling a request until its answer reaches the station, per
    // program (0: at once). Pipelined: the card goes on reading and handling requests
    // meanwhile, and its answers leave in order.
    struct ReplyLatency {
        std::atomic<uint32_t> normalMs{0};
        std::atomic<uint32_t> downloaderMs{0};
        std::atomic<uint32_t> loaderMs{0};
    } replyLatency;
    // The latency of the program that runs now (call with the mutex held).
    uint32_t ReplyLatencyMs() const;

    // Test hook: sees every intact DIAG packet first; returning true means it answered
    // (into the output) and the personality is not asked.
    std::function<bool(const std::vector<uint8_t>& packet, CardOutput& out)> intercept;

    // Called (with the card's mutex held) when the card resets or changes program;
    // the host that publishes the card's ports re-enumerates them.
    std::function<void(Event)> onEvent;

    void HandleDiagInput(const CardInput& input, CardOutput& out);
    void HandleAtLine(const std::string& line, std::string& answer);
    void Raise(Event event) {
        if (onEvent) onEvent(event);
    }

    std::recursive_mutex mutex;
};
