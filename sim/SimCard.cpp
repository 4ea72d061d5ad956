/*
 * Ties a VirtualCard to its ports and, when a registry is given, to a worker thread that
 * re-enumerates it. Each way of attaching first calls Detach, takes the bus settings and calls
 * ShowPorts. ShowPorts builds in-process lines or pty transports, wraps each in a CardPortEndpoint
 * and lists it in the registry; HidePorts undoes all of this. The card's onEvent callback and the
 * web factory hook call Schedule. Work takes the pending step, hides the ports, waits the bus
 * delays and shows new ones. portsMutex_ guards the port members and stepMutex_ the pending step.
 */
#include "sim/SimCard.h"

#include "platform/Clock.h"
#include "platform/DeviceNamespace.h"
#include "platform/RegistryKeys.h"
#include "platform/SysfsPortScan.h"

namespace {

// The interfaces of the card's composite device.
constexpr int kDiagInterface = 0;
constexpr int kModemInterface = 2;

}  // namespace

SimCard::~SimCard() {
    Detach();
    std::lock_guard<std::recursive_mutex> lock(card_.mutex);
    // Clearing the callback under the card mutex keeps a late card event from calling into this
    // object while it is destroyed.
    card_.onEvent = nullptr;
}

void SimCard::AttachInProcess(int diagPort, int dataPort) {
    Detach();
    bus_ = SimCardBus{};
    bus_.withDataPort = dataPort > 0;
    std::string error;
    // Detach has just dropped the registry and the bus has no port directory, so ShowPorts has no
    // failing path here and the error goes unread.
    ShowPorts(dataPort > 0, diagPort, dataPort, error);
}

bool SimCard::AttachPty(const std::string& portDir, int diagPort, int dataPort, std::string& error) {
    Detach();
    bus_ = SimCardBus{};
    bus_.portDir = portDir;
    bus_.withDataPort = dataPort > 0;
    if (ShowPorts(dataPort > 0, diagPort, dataPort, error)) return true;
    // A failure on the data port leaves the DIAG port shown; HidePorts removes that half.
    HidePorts();
    return false;
}

bool SimCard::Plug(const SimCardBus& bus, std::string& error) {
    Detach();
    bus_ = bus;
    if (!IsPlainLocation(bus_.location)) {
        error = "\"" + bus_.location + "\" is no plain location (letters, digits, \".\", \"-\", \"_\", \":\")";
        return false;
    }
    if (!bus_.registryRoot.empty()) registry_ = std::make_unique<CardRegistryPublisher>(bus_.registryRoot);
    int diag = bus_.diagPort, data = bus_.dataPort;
    // A port number of 0 is taken from the registry. Without a registry it stays 0 and the check
    // below fails.
    if (registry_ && diag == 0) diag = registry_->AllocatePortNumber(bus_.portDir);
    if (registry_ && data == 0 && bus_.withDataPort) data = registry_->AllocatePortNumber(bus_.portDir);
    if (diag <= 0 || (bus_.withDataPort && data <= 0)) {
        error = registry_ ? "no COM number free in the registry tree " + bus_.registryRoot
                          : std::string("a card without a registry needs its port numbers");
        return false;
    }
    if (!ShowPorts(bus_.withDataPort, diag, data, error)) {
        HidePorts();
        return false;
    }
    // Only a card with a registry re-enumerates, so the worker starts only then.
    if (registry_) StartWorker();
    return true;
}

bool SimCard::PlugAsWebCard(const SimCardBus& bus, const std::string& webAddress, std::string& error) {
    Detach();
    bus_ = bus;
    if (bus_.registryRoot.empty() || !IsPlainLocation(bus_.location)) {
        error = "a web card needs a registry tree and a plain location";
        return false;
    }
    registry_ = std::make_unique<CardRegistryPublisher>(bus_.registryRoot);
    web_ = std::make_unique<CardWebServer>();
    // A factory request schedules an Arrive, so the worker shows the ports after reappearDelayMs
    // without hiding anything first.
    web_->onFactory = [this] { Schedule(Step::Arrive); };
    if (!web_->Start(webAddress, error)) {
        web_.reset();
        return false;
    }
    StartWorker();
    return true;
}

void SimCard::ResetCard() {
    std::lock_guard<std::recursive_mutex> lock(card_.mutex);
    card_.personality = VirtualCard::Personality::Normal;
    // With the worker running, the Reset event makes onEvent schedule a re-enumeration while the
    // card mutex is held. Locks are therefore taken in the order card mutex, then stepMutex_.
    card_.Raise(VirtualCard::Event::Reset);
}

void SimCard::Detach() {
    // The worker stops first, so it cannot show ports again after HidePorts has run.
    StopWorker();
    if (web_) web_->Stop();
    HidePorts();
    web_.reset();
    registry_.reset();
}

void SimCard::SetReplyLatencyMs(uint32_t ms) {
    for (auto personality :
         {VirtualCard::Personality::Normal, VirtualCard::Personality::Downloader, VirtualCard::Personality::Loader})
        SetReplyLatencyMs(personality, ms);
}

void SimCard::SetReplyLatencyMs(VirtualCard::Personality personality, uint32_t ms) {
    VirtualCard::ReplyLatency& latency = card_.replyLatency;
    switch (personality) {
        case VirtualCard::Personality::Normal: latency.normalMs = ms; break;
        case VirtualCard::Personality::Downloader: latency.downloaderMs = ms; break;
        case VirtualCard::Personality::Loader: latency.loaderMs = ms; break;
    }
}

void SimCard::SetLinkBandwidth(uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(portsMutex_);
    // Kept here so that ports made later by ShowPorts start with the same rate.
    bytesPerSecond_ = bytesPerSecond;
    if (diag_) diag_->Transport().SetBandwidth(bytesPerSecond);
    if (data_) data_->Transport().SetBandwidth(bytesPerSecond);
}

std::shared_ptr<InProcessLine> SimCard::DiagLine() const {
    std::lock_guard<std::mutex> lock(portsMutex_);
    return diagLine_;
}

std::shared_ptr<InProcessLine> SimCard::DataLine() const {
    std::lock_guard<std::mutex> lock(portsMutex_);
    return dataLine_;
}

bool SimCard::ShowPorts(bool withData, int diagNumber, int dataNumber, std::string& error) {
    std::lock_guard<std::mutex> lock(portsMutex_);
    // Decided on each show from the current bus. HidePorts uses the value from the last show to
    // choose what to unbind.
    inProcess_ = bus_.portDir.empty();
    auto open = [&](int number, CardPortEndpoint::Kind kind, std::shared_ptr<InProcessLine>& line,
                    std::unique_ptr<CardPortEndpoint>& endpoint) {
        std::unique_ptr<CardTransport> transport;
        if (inProcess_) {
            line = InProcessLine::Create();
            // Binding COM<number> in the device namespace lets this process's opens of that port
            // reach the line.
            DeviceNamespace::Bind(number, line);
            transport = std::make_unique<InProcessCardTransport>(line);
        } else {
            transport = PtyCardTransport::Create(bus_.portDir, number, error);
            if (!transport) return false;
        }
        transport->SetBandwidth(bytesPerSecond_);
        endpoint = std::make_unique<CardPortEndpoint>(card_, std::move(transport), kind);
        return true;
    };
    if (!open(diagNumber, CardPortEndpoint::Kind::Diag, diagLine_, diag_)) return false;
    // The number is published only once its endpoint exists. The appearance count below rises only
    // when every step succeeded.
    diagPort_ = diagNumber;
    if (withData) {
        if (!open(dataNumber, CardPortEndpoint::Kind::Data, dataLine_, data_)) return false;
        dataPort_ = dataNumber;
    }
    if (registry_) {
        // Listed only once the ports can be opened: the instance with its port first.
        diagInstance_ = UsbInstancePath(bus_.vendorId, bus_.productId, kDiagInterface, bus_.location);
        if (!registry_->AddInstance(bus_.serialService, diagInstance_, diagNumber, error)) return false;
        if (withData) {
            dataInstance_ = UsbInstancePath(bus_.vendorId, bus_.productId, kModemInterface, bus_.location);
            if (!registry_->AddInstance(bus_.modemService, dataInstance_, dataNumber, error)) return false;
        }
    }
    appearances_.fetch_add(1);
    return true;
}

void SimCard::HidePorts() {
    std::unique_ptr<CardPortEndpoint> diag, data;
    std::shared_ptr<InProcessLine> diagLine, dataLine;
    int diagNumber = 0, dataNumber = 0;
    {
        std::lock_guard<std::mutex> lock(portsMutex_);
        // Out of the registry first, so no one looks for a port that is going.
        if (registry_) {
            if (!dataInstance_.empty()) registry_->RemoveInstance(bus_.modemService, dataInstance_);
            if (!diagInstance_.empty()) registry_->RemoveInstance(bus_.serialService, diagInstance_);
        }
        diagInstance_.clear();
        dataInstance_.clear();
        diag = std::move(diag_);
        data = std::move(data_);
        diagLine = std::move(diagLine_);
        dataLine = std::move(dataLine_);
        // exchange makes DiagPort() and DataPort() read 0 from here on, marking the card as off
        // the bus.
        diagNumber = diagPort_.exchange(0);
        dataNumber = dataPort_.exchange(0);
    }
    if (inProcess_) {
        // Lines are unplugged before their numbers are unbound.
        if (diagLine) diagLine->Unplug();
        if (dataLine) dataLine->Unplug();
        if (diagNumber > 0) DeviceNamespace::Unbind(diagNumber);
        if (dataNumber > 0) DeviceNamespace::Unbind(dataNumber);
    }
    // Ending an endpoint waits for its thread, which may be waiting for the card: done
    // with no lock held.
    diag.reset();
    data.reset();
}

void SimCard::StartWorker() {
    {
        std::lock_guard<std::recursive_mutex> lock(card_.mutex);
        card_.onEvent = [this](VirtualCard::Event event) {
            if (event == VirtualCard::Event::Reset || event == VirtualCard::Event::SwitchedToDownloader)
                Schedule(Step::Reenumerate);
        };
    }
    worker_ = std::jthread([this](std::stop_token stop) { Work(stop); });
}

void SimCard::StopWorker() {
    {
        std::lock_guard<std::recursive_mutex> lock(card_.mutex);
        card_.onEvent = nullptr;
    }
    if (worker_.joinable()) {
        worker_.request_stop();
        stepChanged_.notify_all();
        worker_.join();
    }
    std::lock_guard<std::mutex> lock(stepMutex_);
    pending_ = Step::None;
}

void SimCard::Schedule(Step step) {
    std::lock_guard<std::mutex> lock(stepMutex_);
    // A re-enumeration covers an arrival: the card comes back either way.
    if (pending_ != Step::Reenumerate) pending_ = step;
    stepChanged_.notify_all();
}

bool SimCard::Pause(std::stop_token& stop, uint32_t ms) {
    std::unique_lock<std::mutex> lock(stepMutex_);
    auto realMs = std::chrono::duration<double, std::milli>(Clock::ToRealMs(ms));
    // The predicate is never true, so notifications do not end the wait: only the time-out or a
    // stop request ends it.
    stepChanged_.wait_for(lock, stop, realMs, [] { return false; });
    return !stop.stop_requested();
}

void SimCard::Work(std::stop_token stop) {
    while (!stop.stop_requested()) {
        Step step;
        {
            std::unique_lock<std::mutex> lock(stepMutex_);
            // The wait returns false only when a stop is requested with no step pending.
            if (!stepChanged_.wait(lock, stop, [this] { return pending_ != Step::None; })) return;
            step = pending_;
            pending_ = Step::None;
        }
        if (step == Step::Reenumerate) {
            // The card answers the command that reset it before it leaves the bus.
            if (!Pause(stop, bus_.vanishDelayMs)) return;
            HidePorts();
        }
        // Both steps wait reappearDelayMs. An Arrive skips the vanish delay and the first hide.
        if (!Pause(stop, bus_.reappearDelayMs)) return;
        bool downloader;
        {
            std::lock_guard<std::recursive_mutex> lock(card_.mutex);
            // The personality is read after the pause, so a switch during the time off the bus is
            // honoured.
            downloader = card_.personality == VirtualCard::Personality::Downloader;
        }
        // Ports can still be shown here on the Arrive path, so they are hidden before new numbers
        // are taken.
        if (DiagPort() != 0) HidePorts();
        bool withData = bus_.withDataPort && !downloader;
        // registry_ is set whenever this runs, because the worker starts only from Plug with a
        // registry or from PlugAsWebCard.
        int diag = registry_->AllocatePortNumber(bus_.portDir);
        int data = withData ? registry_->AllocatePortNumber(bus_.portDir) : 0;
        std::string error;
        // Any failure leaves the card off the bus until another step is scheduled; the error is
        // dropped.
        if (diag <= 0 || (withData && data <= 0) || !ShowPorts(withData, diag, data, error)) HidePorts();
    }
}
