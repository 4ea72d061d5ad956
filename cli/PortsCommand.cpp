/*
 * Implements `mcdl ports` in two modes. With --line N it reads the card location bound to that
 * line from the station config and asks port discovery for that location's DIAG and DATA ports.
 * With --list it lists every card location the registry shows, with its ports and the lines bound
 * to it. RunPorts checks the options, loads the station and opens the registry once (a registry
 * tree or the sysfs backend), then hands it to ShowLine or ListCards. Problems gathered while
 * opening the registry go to stderr only after the result is printed.
 */
#include <iostream>

#include "app/JsonWriter.h"
#include "cli/CliCommon.h"
#include "cli/PortsConfig.h"
#include "device/DeviceAccess.h"
#include "device/LineBinding.h"
#include "device/PortDiscovery.h"
#include "platform/SysfsRegistry.h"

namespace {

// Config errors are always printed. The link error and the ModemManager warning apply only to the
// sysfs backend, used when no registry root is set. dynamic_cast yields null for any other
// Registry type, so the link check is then skipped.
void ReportSetupProblems(const PortsStation& station, Registry& registry, const std::vector<std::string>& errors) {
    for (const auto& e : errors) std::cerr << "mcdl ports: station config [usbPorts]: " << e << "\n";
    if (!station.paths.registryRoot.empty()) return;
    if (auto* sysfs = dynamic_cast<SysfsRegistry*>(&registry)) {
        std::string linkError = sysfs->LinkError();
        if (!linkError.empty()) std::cerr << "mcdl ports: " << linkError << "\n";
    }
    std::string warning = TakeModemManagerWarningOnce();
    if (!warning.empty()) std::cerr << "mcdl ports: " << warning << "\n";
}

// Turns the config's 0-based line indexes into 1-based line numbers across all eight lines. For
// example, a location bound at indexes 0 and 3 gives {1, 4}.
std::vector<int> LinesBoundTo(const StationConfig& config, const std::string& location) {
    std::vector<int> lines;
    for (int i = 0; i < 8; ++i) {
        if (BoundLocation(config, i) == location) lines.push_back(i + 1);
    }
    return lines;
}

// line is 1-based here and the config index is line - 1. An unbound line searches with an empty
// location.
int ShowLine(const PortsStation& station, Registry& registry, int line, bool json) {
    std::string location = BoundLocation(station.config, line - 1);
    int32_t diagPort = 0, dataPort = 0;
    auto boundLocationOf = [&station](int i) { return BoundLocation(station.config, i); };
    // The locations bound to the other lines are passed along so the search can tell this line's
    // card apart from cards claimed by other lines.
    bool found =
        FindLinePorts(registry, location, diagPort, dataPort, LocationsBoundElsewhere(line - 1, 8, boundLocationOf));
    if (json) {
        std::cout << JsonObject()
                         .String("event", "ports")
                         .Number("line", line)
                         .String("location", location)
                         .Bool("found", found != 0)
                         .Number("diagPort", diagPort)
                         .Number("dataPort", dataPort)
                         .Text()
                  << "\n";
    } else {
        std::cout << "Line " << line << (location.empty() ? " (unbound)" : " (bound to " + location + ")") << ": ";
        if (found)
            std::cout << "DIAG COM" << diagPort;
        else
            std::cout << "no DIAG port found";
        // The DATA port is shown whenever one was reported, even if no DIAG port was found.
        if (dataPort != 0) std::cout << ", DATA COM" << dataPort;
        std::cout << "\n";
    }
    // Only a missing DIAG port makes the exit kNoCard; a missing DATA port does not.
    return found ? cli_exit::kOk : cli_exit::kNoCard;
}

// Always exits kOk, even with no card. In JSON mode, no card means nothing at all is printed.
int ListCards(const PortsStation& station, Registry& registry, bool json) {
    std::vector<CardLocation> cards = ListCardLocations(registry);
    if (cards.empty() && !json) std::cout << "no card present\n";
    for (const auto& card : cards) {
        std::vector<int> lines = LinesBoundTo(station.config, card.location);
        if (json) {
            JsonArray ports, boundLines;
            // serialFamily ports are reported as DIAG, all others as DATA.
            for (const auto& p : card.ports) {
                ports.Add(JsonObject()
                              .String("kind", p.serialFamily ? "diag" : "data")
                              .Number("port", p.port)
                              .String("service", p.service)
                              .String("instance", p.instancePath)
                              .Text());
            }
            for (int line : lines) boundLines.Number(line);
            std::cout << JsonObject()
                             .String("event", "card")
                             .String("location", card.location)
                             .Raw("ports", ports.Text())
                             .Raw("lines", boundLines.Text())
                             .Text()
                      << "\n";
            // In JSON mode the text output below is skipped for this card.
            continue;
        }
        std::cout << card.location << ":";
        for (const auto& p : card.ports)
            std::cout << "  " << (p.serialFamily ? "DIAG" : "DATA") << " COM" << p.port << " (" << p.service << ")";
        for (int line : lines) std::cout << "  [line " << line << "]";
        std::cout << "\n";
    }
    return cli_exit::kOk;
}

int RunPorts(const CliArgs& args) {
    if (!ApplyCommonOptions(args)) return cli_exit::kUsage;
    long line = 0;
    // Accepts 1 to 8; the check below takes 0 to mean --line was not given.
    if (!args.GetInt("line", 1, 8, line)) return cli_exit::kUsage;
    bool list = args.Has("list");
    // Requires exactly one mode. Both given: (false) == (false) is an error. Neither given: (true)
    // == (true) is an error. Stray positional arguments are also rejected.
    if ((line == 0) == !list || !args.positional.empty()) {
        std::cerr << "mcdl ports: give either --line N or --list\n";
        return cli_exit::kUsage;
    }
    PortsStation station;
    if (!LoadPortsStation(args, station)) return cli_exit::kUsage;
    std::vector<std::string> errors;
    std::shared_ptr<Registry> registry = OpenStationRegistry(station, errors);
    int result = list ? ListCards(station, *registry, args.Has("json"))
                      : ShowLine(station, *registry, static_cast<int>(line), args.Has("json"));
    // Runs after the result, so setup warnings follow the output rather than interleave with it.
    ReportSetupProblems(station, *registry, errors);
    return result;
}

CliRegistration portsRegistration{
    CliCommand{"ports",
               "",
               "show the ports port discovery finds for a line (--line N, exit 3 when none) or every card present "
               "with its location (--list)",
               {{"line", "N", "the line, 1 to 8: its ports as the line's port search finds them"},
                {"list", "", "every card location present, with its ports and the lines bound to it"},
                kJsonOption,
                kRegistryOption,
                kPortDirOption,
                kProgramDirOption},
               RunPorts}};

}  // namespace
