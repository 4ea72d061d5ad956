#include "sim/SimCard.h"

#include "platform/DeviceNamespace.h"

void SimCard::AttachInProcess(int diagPort, int dataPort) {
    Detach();
    inProcess_ = true;
    diagPort_ = diagPort;
    dataPort_ = dataPort;
    diagLine_ = InProcessLine::Create();
    DeviceNamespace::Bind(diagPort, diagLine_);
    diag_ = std::make_unique<CardPortEndpoint>(card_, std::make_unique<InProcessCardTransport>(diagLine_),
                                               CardPortEndpoint::Kind::Diag);
    if (dataPort > 0) {
        dataLine_ = InProcessLine::Create();
        DeviceNamespace::Bind(dataPort, dataLine_);
        data_ = std::make_unique<CardPortEndpoint>(card_, std::make_unique<InProcessCardTransport>(dataLine_),
                                                   CardPortEndpoint::Kind::Data);
    }
}

bool SimCard::AttachPty(const std::string& portDir, int diagPort, int dataPort, std::string& error) {
    Detach();
    inProcess_ = false;
    auto diagTransport = PtyCardTransport::Create(portDir, diagPort, error);
    if (!diagTransport) return false;
    std::unique_ptr<PtyCardTransport> dataTransport;
    if (dataPort > 0) {
        dataTransport = PtyCardTransport::Create(portDir, dataPort, error);
        if (!dataTransport) return false;
    }
    diagPort_ = diagPort;
    dataPort_ = dataPort;
    diag_ = std::make_unique<CardPortEndpoint>(card_, std::move(diagTransport), CardPortEndpoint::Kind::Diag);
    if (dataTransport)
        data_ = std::make_unique<CardPortEndpoint>(card_, std::move(dataTransport), CardPortEndpoint::Kind::Data);
    return true;
}

void SimCard::Detach() {
    if (inProcess_) {
        if (diagLine_) diagLine_->Unplug();
        if (dataLine_) dataLine_->Unplug();
        if (diagPort_ > 0) DeviceNamespace::Unbind(diagPort_);
        if (dataPort_ > 0) DeviceNamespace::Unbind(dataPort_);
    }
    diag_.reset();
    data_.reset();
    diagLine_.reset();
    dataLine_.reset();
    diagPort_ = dataPort_ = 0;
}
