// mcdl-cardsim: publishes virtual cards' DIAG and DATA ports as COM<N> links to ptys
// in a port dir and answers on them until it is stopped (SIGINT/SIGTERM). With a
// registry tree the cards are listed there and re-enumerate like real ones; with
// --web they start as network cards with only a web interface. SIGUSR1 resets every
// card (as pulling it out and plugging it in again).
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sim/SimCard.h"

namespace {

// Set only by the signal handlers and polled every 20 ms by ServeUntilStopped; the handlers do
// nothing but write these flags, which is what a sig_atomic_t may safely take inside a handler.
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
                 "  --reply-latency-ms N\n"
                 "                    clock ms each card takes to answer a request (default 0; answers are\n"
                 "                    pipelined: the card goes on taking requests meanwhile)\n"
                 "  --bandwidth BYTES_PER_S\n"
                 "                    bytes per real second (whatever the clock scale) on each port, both\n"
                 "                    directions (default 0: unlimited)\n"
                 "  --time-scale X    clock scale (default $MCDL_TIME_SCALE or 1)\n"
                 "  --ready-file F    write F once the cards are up: one line per card,\n"
                 "                    \"<location> <diag port> <data port> <web address or ->\"\n";
}

// An unset variable reads as empty, so an unset MCDL_PORT_DIR without --port-dir fails the check
// in ParseOptions.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A DIAG port of 0 means the card is not on the bus, for a web card before its switch or while it
// re-enumerates; the card number is shown from 1.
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

// What the command line asks for.
struct SimOptions {
    // The environment is read when the options are made, so a command-line option given later
    // overrides it.
    std::string portDir = Env("MCDL_PORT_DIR");
    std::string registry = Env("MCDL_REGISTRY");
    std::string readyFile, location, web;
    // -1 stands for "not given"; ParseOptions turns it into 5 and 6 without a registry, or 0 (the
    // next free number) with one.
    int diagPort = -1, dataPort = -1;
    long cards = 1;
    long offBusMs = 3000;
    std::string esn, revision, imei;
    uint32_t replyLatencyMs = 0;
    uint64_t bytesPerSecond = 0;
    bool withData = true;  // "--data-port 0": a card without a DATA port
};

// Kept apart from the exit codes 0, 1 and 2 the parsing can return.
constexpr int kGoOn = -1;

// The value of the option at argv[i], taken from argv[i + 1]; empty with an error
// message when it is missing.
std::optional<std::string> OptionValue(int& i, int argc, char** argv) {
    // Advances i past the value, so the loop in ParseOptions does not read the value as an option.
    if (i + 1 >= argc) {
        std::cerr << "mcdl-cardsim: " << argv[i] << " needs a value\n";
        return std::nullopt;
    }
    return std::string(argv[++i]);
}

// A whole number from 0 to max, in decimal digits only (at most 19, so it fits).
std::optional<uint64_t> WholeNumber(const std::string& text, uint64_t max) {
    // Digits only keep out the sign and leading spaces that stoull would accept; 19 digits stay
    // below 2^64, so stoull cannot throw out of range. With max 3600000, "3600001" is refused and
    // "3600000" kept.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const uint64_t value = std::stoull(text);
    if (value > max) return std::nullopt;
    return value;
}

// Reads one option into options; kGoOn, or the exit code to end with.
int ReadOption(const std::string& a, const std::string& value, SimOptions& options) {
    if (a == "--port-dir") {
        options.portDir = value;
    } else if (a == "--diag-port") {
        // atoi gives 0 for text that is no number; without a registry a DIAG port of 0 is then
        // refused by ParseOptions.
        options.diagPort = std::atoi(value.c_str());
    } else if (a == "--data-port") {
        options.dataPort = std::atoi(value.c_str());
    } else if (a == "--registry") {
        options.registry = value;
    } else if (a == "--location") {
        options.location = value;
    } else if (a == "--cards") {
        // Text that is no number reads as 0 and fails the 1 to 8 range check.
        options.cards = std::strtol(value.c_str(), nullptr, 10);
    } else if (a == "--web") {
        options.web = value;
    } else if (a == "--off-bus-ms") {
        options.offBusMs = std::strtol(value.c_str(), nullptr, 10);
    } else if (a == "--esn") {
        options.esn = value;
    } else if (a == "--revision") {
        options.revision = value;
    } else if (a == "--imei") {
        options.imei = value;
        // The value is stored before the check, but exit code 2 ends the program, so it is never
        // used.
        if (value.size() != 15 || value.find_first_not_of("0123456789") != std::string::npos) {
            std::cerr << "mcdl-cardsim: --imei needs 15 digits\n";
            return 2;
        }
    } else if (a == "--reply-latency-ms") {
        // Up to an hour: more would be no card at all.
        const auto ms = WholeNumber(value, 3600000);
        if (!ms) {
            std::cerr << "mcdl-cardsim: --reply-latency-ms needs a whole number of clock ms, 0 to 3600000\n";
            return 2;
        }
        options.replyLatencyMs = static_cast<uint32_t>(*ms);
    } else if (a == "--bandwidth") {
        const auto rate = WholeNumber(value, std::numeric_limits<uint64_t>::max());
        if (!rate) {
            std::cerr << "mcdl-cardsim: --bandwidth needs a whole number of bytes per second (0: unlimited)\n";
            return 2;
        }
        options.bytesPerSecond = *rate;
    } else if (a == "--time-scale") {
        // "!(scale > 0)" also refuses NaN, whose comparisons are all false; text that is no number
        // reads as 0. The scale is set on the clock at once, not kept in the options.
        double scale = std::strtod(value.c_str(), nullptr);
        if (!(scale > 0)) {
            std::cerr << "mcdl-cardsim: --time-scale needs a number above 0\n";
            return 2;
        }
        Clock::SetScale(scale);
    } else {
        // Reached only for --ready-file because ParseOptions lets through just the names in
        // TakesValue; a name added there without its own branch here would be stored as the ready
        // file.
        options.readyFile = value;  // --ready-file, the only option left
    }
    return kGoOn;
}

// Must list exactly the options ReadOption handles, since every one of them takes a value.
bool TakesValue(const std::string& a) {
    for (const char* known :
         {"--port-dir", "--diag-port", "--data-port", "--registry", "--location", "--cards", "--web", "--off-bus-ms",
          "--esn", "--revision", "--imei", "--reply-latency-ms", "--bandwidth", "--time-scale", "--ready-file"})
        if (a == known) return true;
    return false;
}

// Reads the command line and completes the defaults; kGoOn, or the exit code to end with.
int ParseOptions(int argc, char** argv, SimOptions& options) {
    // Options are read in order, so a repeated option keeps its last value; --help before any bad
    // option prints the usage and exits with 0.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            Usage();
            return 0;
        }
        if (!TakesValue(a)) {
            std::cerr << "mcdl-cardsim: unknown option " << a << "\n";
            Usage();
            return 2;
        }
        const std::optional<std::string> value = OptionValue(i, argc, argv);
        if (!value) return 2;
        if (int code = ReadOption(a, *value, options); code != kGoOn) return code;
    }
    // More than one card, and any web card, need a registry, because only there can the ports be
    // given free numbers and re-enumerate.
    if (options.portDir.empty() || options.cards < 1 || options.cards > 8 || options.offBusMs < 0 ||
        (options.cards > 1 && options.registry.empty()) || (!options.web.empty() && options.registry.empty())) {
        Usage();
        return 2;
    }
    // "--data-port 0": a card without a DATA port; unset: 6, or the next free number.
    options.withData = options.dataPort != 0;
    if (options.diagPort < 0) options.diagPort = options.registry.empty() ? 5 : 0;
    if (options.dataPort < 0) options.dataPort = options.registry.empty() ? 6 : 0;
    // Without a registry no free number can be picked, so "--diag-port 0" is refused there.
    if (options.registry.empty() && options.diagPort <= 0) {
        Usage();
        return 2;
    }
    return kGoOn;
}

// Plugs the cards in; false with the error printed when one cannot be.
bool PlugCards(const SimOptions& o, std::vector<std::unique_ptr<SimCard>>& sims) {
    std::string webHost = o.web.substr(0, o.web.find(':'));
    long webPort =
        o.web.find(':') == std::string::npos ? 80 : std::strtol(o.web.c_str() + o.web.find(':') + 1, nullptr, 10);
    for (long c = 0; c < o.cards; ++c) {
        auto sim = std::make_unique<SimCard>();
        if (!o.esn.empty())
            sim->Card().normal.esn = static_cast<uint32_t>(std::strtoul(o.esn.c_str(), nullptr, 16)) + c;
        if (!o.revision.empty()) sim->Card().normal.revision = o.revision;
        if (!o.imei.empty()) sim->Card().normal.SetImei(o.imei);
        sim->SetReplyLatencyMs(o.replyLatencyMs);
        sim->SetLinkBandwidth(o.bytesPerSecond);
        SimCardBus bus;
        bus.registryRoot = o.registry;
        bus.portDir = o.portDir;
        std::string base = o.location.empty() ? "sim" : o.location;
        // One card with --location uses it as given; otherwise each card gets a number:
        // "--location bench --cards 2" gives bench-1 and bench-2, and no location gives sim-1
        // onwards.
        bus.location = o.cards == 1 && !o.location.empty() ? o.location : base + "-" + std::to_string(c + 1);
        bus.withDataPort = o.withData;
        // With a registry only the first card asks for the given numbers and the others take the
        // next free ones.
        bus.diagPort = c == 0 ? o.diagPort : 0;
        bus.dataPort = c == 0 ? o.dataPort : 0;
        // Without a registry there is only one card, so it takes the numbers as given.
        if (o.registry.empty()) {
            bus.diagPort = o.diagPort;
            bus.dataPort = o.dataPort;
        }
        // Never negative here, since ParseOptions refuses a negative --off-bus-ms.
        bus.reappearDelayMs = static_cast<uint32_t>(o.offBusMs);
        std::string error;
        bool ok;
        if (o.web.empty()) {
            ok = sim->Plug(bus, error);
        } else {
            std::string address = webHost + ":" + std::to_string(webPort == 0 ? 0 : webPort + c);
            ok = sim->PlugAsWebCard(bus, address, error);
        }
        if (!ok) {
            std::cerr << "mcdl-cardsim: " << error << "\n";
            return false;
        }
        sims.push_back(std::move(sim));
    }
    return true;
}

// Written whole under another name first: whoever waits for the file reads it complete.
void WriteReadyFile(const std::string& readyFile, const std::vector<std::unique_ptr<SimCard>>& sims) {
    // The stream is closed at the end of the inner block, so the file is complete before the
    // rename puts it under its real name in one step.
    const std::string temporary = readyFile + ".new";
    {
        std::ofstream ready(temporary);
        for (const auto& sim : sims) {
            ready << sim->Location() << " " << sim->DiagPort() << " " << sim->DataPort() << " "
                  << (sim->WebAddress().empty() ? "-" : sim->WebAddress()) << "\n";
        }
    }
    std::rename(temporary.c_str(), readyFile.c_str());
}

// Shows the ports, tells whoever waits that the cards are up, and answers until a signal
// stops it, printing the ports whenever a card re-enumerates.
void ServeUntilStopped(const SimOptions& o, std::vector<std::unique_ptr<SimCard>>& sims) {
    // A card is printed again when its DIAG port or its count of appearances changes; the count
    // catches a re-enumeration that ends on the same port number.
    std::vector<uint32_t> seen(sims.size(), 0);
    std::vector<int> shownDiag(sims.size(), -1);
    for (size_t i = 0; i < sims.size(); ++i) {
        PrintPorts(i, *sims[i]);
        shownDiag[i] = sims[i]->DiagPort();
        seen[i] = sims[i]->Appearances();
    }
    std::cout << "port dir " << o.portDir << (o.registry.empty() ? "" : ", registry " + o.registry) << std::endl;
    if (!o.readyFile.empty()) WriteReadyFile(o.readyFile, sims);
    // Sleeps 20 real milliseconds between polls, whatever the clock scale.
    while (!stopRequested) {
        usleep(20000);
        if (resetRequested) {
            // Cleared before the resets, so a SIGUSR1 that arrives during them is kept for the
            // next round.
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
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    // Exit code 0 after --help, 2 for bad options.
    if (int code = ParseOptions(argc, argv, options); code != kGoOn) return code;
    std::vector<std::unique_ptr<SimCard>> sims;
    if (!PlugCards(options, sims)) return 1;
    // The handlers are set only once every card is plugged; a signal before then has its default
    // effect.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnReset);
    ServeUntilStopped(options, sims);
    // Each card is detached once a signal has ended the serving loop.
    for (auto& sim : sims) sim->Detach();
    return 0;
}
