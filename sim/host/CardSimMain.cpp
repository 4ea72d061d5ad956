// mcdl-cardsim: publishes virtual cards' DIAG and DATA ports as COM<N> links to ptys
// in a port dir and answers on them until it is stopped (SIGINT/SIGTERM). With a
// registry tree the cards are listed there and re-enumerate like real ones; with
// --web they start as network cards with only a web interface. SIGUSR1 resets every
// card (as pulling it out and plugging it in again).
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sim/SimCard.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t resetRequested = 0;
void OnSignal(int) { stopRequested = 1; }
void OnReset(int) { resetRequested = 1; }

void Usage() {
    std::cout << "usage: mcdl-cardsim --port-dir DIR [options]\n"
                 "  --port-dir DIR    directory for the COM<N> links (default $MCDL_PORT_DIR)\n"
                 "  --diag-port N     DIAG port number (default 5; with --registry the next free one)\n"
                 "  --data-port N     DATA port number (default 6; 0 for none)\n"
                 "  --registry DIR    list the ports in this registry tree (default $MCDL_REGISTRY);\n"
                 "                    the cards then re-enumerate on reset and on the switch to the downloader\n"
                 "  --location TEXT   the card's location, the last segment of its instance paths (default sim-1;\n"
                 "                    with --cards N: TEXT-1 to TEXT-N, default sim-1 to sim-N)\n"
                 "  --cards N         number of cards, 1 to 8 (default 1; more than one needs --registry)\n"
                 "  --web ADDRESS     start as a network card: no serial ports, a web interface on the loopback\n"
                 "                    ADDRESS (127.x.y.z[:port]; port 0 picks a free one, each further card\n"
                 "                    the next port); the ports appear after the FACTORY switch (needs --registry)\n"
                 "  --off-bus-ms N    clock ms a re-enumerating card stays off the bus (default 3000)\n"
                 "  --esn HEX         the card's ESN\n"
                 "  --revision TEXT   the firmware revision AT+GMR reports\n"
                 "  --imei DIGITS     the card's IMEI, 15 digits (NV item 550)\n"
                 "  --time-scale X    clock scale (default $MCDL_TIME_SCALE or 1)\n"
                 "  --ready-file F    write F once the cards are up: one line per card,\n"
                 "                    \"<location> <diag port> <data port> <web address or ->\"\n";
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void PrintPorts(size_t index, SimCard& sim) {
    std::cout << "card " << index + 1 << " (" << sim.Location() << "): ";
    if (sim.DiagPort() == 0) {
        std::cout << "off the bus";
        if (!sim.WebAddress().empty()) std::cout << ", web interface on " << sim.WebAddress();
    } else {
        std::cout << "DIAG on COM" << sim.DiagPort();
        if (sim.DataPort() > 0) std::cout << ", DATA on COM" << sim.DataPort();
    }
    std::cout << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    std::string portDir = Env("MCDL_PORT_DIR");
    std::string registry = Env("MCDL_REGISTRY");
    std::string readyFile, location, web;
    int diagPort = -1, dataPort = -1;
    long cards = 1;
    long offBusMs = 3000;
    std::string esn, revision, imei;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "mcdl-cardsim: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help") {
            Usage();
            return 0;
        } else if (a == "--port-dir") {
            portDir = next();
        } else if (a == "--diag-port") {
            diagPort = std::atoi(next().c_str());
        } else if (a == "--data-port") {
            dataPort = std::atoi(next().c_str());
        } else if (a == "--registry") {
            registry = next();
        } else if (a == "--location") {
            location = next();
        } else if (a == "--cards") {
            cards = std::strtol(next().c_str(), nullptr, 10);
        } else if (a == "--web") {
            web = next();
        } else if (a == "--off-bus-ms") {
            offBusMs = std::strtol(next().c_str(), nullptr, 10);
        } else if (a == "--esn") {
            esn = next();
        } else if (a == "--revision") {
            revision = next();
        } else if (a == "--imei") {
            imei = next();
            if (imei.size() != 15 || imei.find_first_not_of("0123456789") != std::string::npos) {
                std::cerr << "mcdl-cardsim: --imei needs 15 digits\n";
                return 2;
            }
        } else if (a == "--time-scale") {
            double scale = std::strtod(next().c_str(), nullptr);
            if (!(scale > 0)) {
                std::cerr << "mcdl-cardsim: --time-scale needs a number above 0\n";
                return 2;
            }
            Clock::SetScale(scale);
        } else if (a == "--ready-file") {
            readyFile = next();
        } else {
            std::cerr << "mcdl-cardsim: unknown option " << a << "\n";
            Usage();
            return 2;
        }
    }
    if (portDir.empty() || cards < 1 || cards > 8 || offBusMs < 0 || (cards > 1 && registry.empty()) ||
        (!web.empty() && registry.empty())) {
        Usage();
        return 2;
    }
    // "--data-port 0": a card without a DATA port; unset: 6, or the next free number.
    bool withData = dataPort != 0;
    if (diagPort < 0) diagPort = registry.empty() ? 5 : 0;
    if (dataPort < 0) dataPort = registry.empty() ? 6 : 0;
    if (registry.empty() && diagPort <= 0) {
        Usage();
        return 2;
    }

    std::vector<std::unique_ptr<SimCard>> sims;
    std::string webHost = web.substr(0, web.find(':'));
    long webPort = web.find(':') == std::string::npos ? 80 : std::strtol(web.c_str() + web.find(':') + 1, nullptr, 10);
    for (long c = 0; c < cards; ++c) {
        auto sim = std::make_unique<SimCard>();
        if (!esn.empty()) sim->Card().normal.esn = static_cast<uint32_t>(std::strtoul(esn.c_str(), nullptr, 16)) + c;
        if (!revision.empty()) sim->Card().normal.revision = revision;
        if (!imei.empty()) sim->Card().normal.SetImei(imei);
        SimCardBus bus;
        bus.registryRoot = registry;
        bus.portDir = portDir;
        std::string base = location.empty() ? "sim" : location;
        bus.location = cards == 1 && !location.empty() ? location : base + "-" + std::to_string(c + 1);
        bus.withDataPort = withData;
        bus.diagPort = c == 0 ? diagPort : 0;
        bus.dataPort = c == 0 ? dataPort : 0;
        if (registry.empty()) {
            bus.diagPort = diagPort;
            bus.dataPort = dataPort;
        }
        bus.reappearDelayMs = static_cast<uint32_t>(offBusMs);
        std::string error;
        bool ok;
        if (web.empty()) {
            ok = sim->Plug(bus, error);
        } else {
            std::string address = webHost + ":" + std::to_string(webPort == 0 ? 0 : webPort + c);
            ok = sim->PlugAsWebCard(bus, address, error);
        }
        if (!ok) {
            std::cerr << "mcdl-cardsim: " << error << "\n";
            return 1;
        }
        sims.push_back(std::move(sim));
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnReset);
    std::vector<uint32_t> seen(sims.size(), 0);
    std::vector<int> shownDiag(sims.size(), -1);
    for (size_t i = 0; i < sims.size(); ++i) {
        PrintPorts(i, *sims[i]);
        shownDiag[i] = sims[i]->DiagPort();
        seen[i] = sims[i]->Appearances();
    }
    std::cout << "port dir " << portDir << (registry.empty() ? "" : ", registry " + registry) << std::endl;
    if (!readyFile.empty()) {
        // Written whole under another name first: whoever waits for the file reads it complete.
        const std::string temporary = readyFile + ".new";
        {
            std::ofstream ready(temporary);
            for (auto& sim : sims) {
                ready << sim->Location() << " " << sim->DiagPort() << " " << sim->DataPort() << " "
                      << (sim->WebAddress().empty() ? "-" : sim->WebAddress()) << "\n";
            }
        }
        std::rename(temporary.c_str(), readyFile.c_str());
    }
    while (!stopRequested) {
        usleep(20000);
        if (resetRequested) {
            resetRequested = 0;
            for (auto& sim : sims) sim->ResetCard();
        }
        for (size_t i = 0; i < sims.size(); ++i) {
            int diag = sims[i]->DiagPort();
            if (diag != shownDiag[i] || sims[i]->Appearances() != seen[i]) {
                shownDiag[i] = diag;
                seen[i] = sims[i]->Appearances();
                PrintPorts(i, *sims[i]);
            }
        }
    }
    for (auto& sim : sims) sim->Detach();
    return 0;
}
