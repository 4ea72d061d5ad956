#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/InProcessLine.h"
#include "sim/CardPortEndpoint.h"
#include "sim/CardRegistryPublisher.h"
#include "sim/CardWebServer.h"
#include "sim/VirtualCard.h"

// How a virtual card shows itself on the (virtual) bus.
struct SimCardBus {
    // Registry tree that lists the card's ports; with one, the card re-enumerates.
    std::string registryRoot;
    // Pty mode: the directory of the COM<N> links; empty: in-process ports bound in
    // this process's device namespace.
    std::string portDir;
    // The last segment of the card's instance paths; stays through re-enumerations.
    std::string location = "sim-1";
    std::string serialService = "qcusbser6k";
    std::string modemService = "qcusbmdm6k";
    uint16_t vendorId = 0x05C6;
    uint16_t productId = 0x6000;
    bool withDataPort = true;
    // Numbers of the first appearance; 0: the next free ones of the registry.
    int diagPort = 0;
    int dataPort = 0;
    // Clock ms from a reset (or the switch to the downloader) until the ports go, and
    // how long the card then stays off the bus before new ports appear.
    uint32_t vanishDelayMs = 300;
    uint32_t reappearDelayMs = 3000;
};

// A virtual card plugged into the station: the card model and its ports.
//
// AttachInProcess / AttachPty give the card fixed port numbers that never change.
// Plug lists the ports in a registry tree as well and makes the card re-enumerate like
// a real one: a reset or the switch to the downloader makes its ports vanish (registry
// entries removed, links removed, ptys closed or in-process lines unplugged) and, after
// the card's time off the bus, new ports with new numbers appear under the right
// services (only the DIAG port while the downloader runs), at the same location.
// PlugAsWebCard starts the card with no serial ports and a web interface instead;
// its ports appear after the web interface was told to switch to factory mode.
class SimCard {
public:
    SimCard() = default;
    ~SimCard();
    SimCard(const SimCard&) = delete;
    SimCard& operator=(const SimCard&) = delete;

    VirtualCard& Card() { return card_; }

    // Binds COM<diagPort> (and COM<dataPort> unless 0) of this process to the card.
    void AttachInProcess(int diagPort, int dataPort);
    // Publishes the ports as "<portDir>/COM<N>" links to ptys.
    bool AttachPty(const std::string& portDir, int diagPort, int dataPort, std::string& error);

    bool Plug(const SimCardBus& bus, std::string& error);
    // webAddress: "127.0.0.1:0" picks a free port; WebAddress() tells the one taken.
    bool PlugAsWebCard(const SimCardBus& bus, const std::string& webAddress, std::string& error);

    // The card resets: back to its normal firmware, and (when plugged with a registry)
    // it re-enumerates.
    void ResetCard();

    // The ports vanish (links removed, ptys closed, in-process lines unplugged, registry
    // entries removed) and the web interface stops.
    void Detach();

    // How long the card takes to answer, in clock ms from handling a request (0, the
    // default: at once): for every program, or for one. Pipelined like a real card's
    // answers. Kept by the card through resets and re-enumerations.
    void SetReplyLatencyMs(uint32_t ms);
    void SetReplyLatencyMs(VirtualCard::Personality personality, uint32_t ms);
    // Bytes per real second on each port, both directions (0, the default: unlimited);
    // for the ports now and every port the card shows later.
    void SetLinkBandwidth(uint64_t bytesPerSecond);

    // The current port numbers; 0 while the card is off the bus.
    int DiagPort() const { return diagPort_.load(); }
    int DataPort() const { return dataPort_.load(); }
    const std::string& Location() const { return bus_.location; }
    std::string WebAddress() const { return web_ ? web_->Address() : std::string(); }
    CardWebServer* Web() { return web_.get(); }
    // How many times the card's ports have appeared.
    uint32_t Appearances() const { return appearances_.load(); }
    std::shared_ptr<InProcessLine> DiagLine() const;
    std::shared_ptr<InProcessLine> DataLine() const;

private:
    enum class Step { None, Reenumerate, Arrive };

    bool ShowPorts(bool withData, int diagNumber, int dataNumber, std::string& error);
    void HidePorts();
    void StartWorker();
    void StopWorker();
    void Schedule(Step step);
    void Work(std::stop_token stop);
    // Sleeps clock ms; false when stopped meanwhile.
    bool Pause(std::stop_token& stop, uint32_t ms);

    VirtualCard card_;
    SimCardBus bus_;
    std::unique_ptr<CardRegistryPublisher> registry_;
    std::unique_ptr<CardWebServer> web_;

    // The ports (guarded by portsMutex_).
    mutable std::mutex portsMutex_;
    std::unique_ptr<CardPortEndpoint> diag_;
    std::unique_ptr<CardPortEndpoint> data_;
    std::shared_ptr<InProcessLine> diagLine_;
    std::shared_ptr<InProcessLine> dataLine_;
    std::string diagInstance_;
    std::string dataInstance_;
    bool inProcess_ = false;
    uint64_t bytesPerSecond_ = 0;
    std::atomic<int> diagPort_{0};
    std::atomic<int> dataPort_{0};
    std::atomic<uint32_t> appearances_{0};

    // Re-enumeration worker (steps guarded by stepMutex_).
    std::mutex stepMutex_;
    std::condition_variable_any stepChanged_;
    Step pending_ = Step::None;
    std::jthread worker_;
};
