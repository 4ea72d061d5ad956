// mcdl-cardsim: publishes a virtual card's DIAG and DATA ports as COM<N> links to
// ptys in a port dir and answers on them until it is stopped (SIGINT/SIGTERM).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

#include "platform/Clock.h"
#include "sim/SimCard.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

void Usage() {
    std::cout << "usage: mcdl-cardsim --port-dir DIR [--diag-port N] [--data-port N] [--esn HEX] [--revision TEXT]\n"
                 "  --port-dir DIR    directory for the COM<N> links (default $MCDL_PORT_DIR)\n"
                 "  --diag-port N     DIAG port number (default 5)\n"
                 "  --data-port N     DATA port number (default 6; 0 for none)\n"
                 "  --esn HEX         the card's ESN\n"
                 "  --revision TEXT   the firmware revision AT+GMR reports\n"
                 "  --ready-file F    write F once the ports are published\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string portDir = std::getenv("MCDL_PORT_DIR") ? std::getenv("MCDL_PORT_DIR") : "";
    std::string readyFile;
    int diagPort = 5, dataPort = 6;
    SimCard sim;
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
        } else if (a == "--esn") {
            sim.Card().normal.esn = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 16));
        } else if (a == "--revision") {
            sim.Card().normal.revision = next();
        } else if (a == "--ready-file") {
            readyFile = next();
        } else {
            std::cerr << "mcdl-cardsim: unknown option " << a << "\n";
            Usage();
            return 2;
        }
    }
    if (portDir.empty() || diagPort <= 0 || dataPort < 0) {
        Usage();
        return 2;
    }
    std::string error;
    if (!sim.AttachPty(portDir, diagPort, dataPort, error)) {
        std::cerr << "mcdl-cardsim: " << error << "\n";
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cout << "virtual card: DIAG on COM" << diagPort;
    if (dataPort > 0) std::cout << ", DATA on COM" << dataPort;
    std::cout << " in " << portDir << std::endl;
    if (!readyFile.empty()) {
        FILE* f = std::fopen(readyFile.c_str(), "w");
        if (f) std::fclose(f);
    }
    while (!stopRequested) usleep(50000);
    sim.Detach();
    return 0;
}
