#pragma once
#include <memory>
#include <thread>

#include "sim/CardTransport.h"

class VirtualCard;
struct PortFaults;

// Runs one of the card's ports: reads what the station sends, hands it to the card
// and writes the card's answer in one piece (after the port's fault knobs).
class CardPortEndpoint {
public:
    enum class Kind { Diag, Data };
    CardPortEndpoint(VirtualCard& card, std::unique_ptr<CardTransport> transport, Kind kind);
    ~CardPortEndpoint();
    CardTransport& Transport() { return *transport_; }

private:
    void Run(std::stop_token stop);
    void Send(const std::vector<uint8_t>& answer);
    // True (and the port pulled) once the card has received its pullAfter-th request.
    bool PulledAt(uint32_t requests, PortFaults& faults);

    VirtualCard& card_;
    std::unique_ptr<CardTransport> transport_;
    Kind kind_;
    std::jthread thread_;
};
