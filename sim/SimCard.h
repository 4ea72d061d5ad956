#pragma once
#include <memory>
#include <string>

#include "platform/InProcessLine.h"
#include "sim/CardPortEndpoint.h"
#include "sim/VirtualCard.h"

// A virtual card plugged into the station: the card model and its two ports, either
// as in-process lines bound to port numbers or as ptys published in a port dir.
class SimCard {
public:
    SimCard() = default;
    ~SimCard() { Detach(); }

    VirtualCard& Card() { return card_; }

    // Binds COM<diagPort> (and COM<dataPort> unless 0) of this process to the card.
    void AttachInProcess(int diagPort, int dataPort);
    // Publishes the ports as "<portDir>/COM<N>" links to ptys.
    bool AttachPty(const std::string& portDir, int diagPort, int dataPort, std::string& error);
    // The ports vanish (links removed, ptys closed, in-process lines unplugged).
    void Detach();

    int DiagPort() const { return diagPort_; }
    int DataPort() const { return dataPort_; }
    std::shared_ptr<InProcessLine> DiagLine() const { return diagLine_; }
    std::shared_ptr<InProcessLine> DataLine() const { return dataLine_; }

private:
    VirtualCard card_;
    std::unique_ptr<CardPortEndpoint> diag_;
    std::unique_ptr<CardPortEndpoint> data_;
    std::shared_ptr<InProcessLine> diagLine_;
    std::shared_ptr<InProcessLine> dataLine_;
    int diagPort_ = 0;
    int dataPort_ = 0;
    bool inProcess_ = false;
};
