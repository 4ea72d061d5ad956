/*
 * Sets or clears the station config's binding of one line to a card location, or lists the
 * bindings of all eight lines. RunBind reads --line and loads the ports station. It then takes
 * either one LOCATION or --none, and writes or removes that line's key in the binding section
 * before saving the config. After a new binding is saved, it compares the location with the card
 * locations the registry lists and warns when none matches. The static CliRegistration makes the
 * command known as "bind".
 */
#include <cstring>
#include <iostream>

#include "cli/CliCommon.h"
#include "cli/PortsConfig.h"
#include "device/LineBinding.h"
#include "device/PortDiscovery.h"
#include "platform/ErrnoText.h"

namespace {

// A binding may name a hub port that is empty now, but a mistyped location is the more
// likely reason: say so, with the locations present.
void WarnWhenNotPresent(const PortsStation& station, const std::string& location) {
    // Errors gathered while opening the registry are not reported here: the warning is advisory
    // and never changes the exit code RunBind returns.
    std::vector<std::string> errors;
    std::shared_ptr<Registry> registry = OpenStationRegistry(station, errors);
    std::string present;
    // Returns silently at the first exact match; otherwise present collects every listed location
    // joined by ", ", so two cards give "X, Y".
    for (const CardLocation& card : ListCardLocations(*registry)) {
        if (card.location == location) return;
        present += (present.empty() ? "" : ", ") + card.location;
    }
    std::cerr << CliRegistry::RunningName() << ": warning: no card is present at " << location << " now; "
              << (present.empty() ? "no card is present at all" : "cards are present at " + present) << "\n";
}

int RunBind(const CliArgs& args) {
    long line = 0;
    if (!args.GetInt("line", 1, 8, line)) return cli_exit::kUsage;
    PortsStation station;
    if (!LoadPortsStation(args, station)) return cli_exit::kUsage;
    // Listing mode: a LOCATION or --none given without --line is a usage error rather than being
    // silently ignored.
    if (line == 0) {
        if (!args.positional.empty() || args.Has("none")) {
            return UsageError("--line N is required");
        }
        for (int i = 0; i < 8; ++i) {
            std::string location = BoundLocation(station.config, i);
            std::cout << "Line " << i + 1 << ": " << (location.empty() ? "unbound" : location) << "\n";
        }
        return cli_exit::kOk;
    }
    const int index = static_cast<int>(line) - 1;
    bool none = args.Has("none");
    // Exactly one of the two is accepted. --none together with a LOCATION fails, neither fails,
    // and two or more positionals fail.
    if (none == (args.positional.size() == 1) || args.positional.size() > 1) {
        return UsageError("give either a LOCATION (see `mcdl ports --list`) or --none");
    }
    std::string location = none ? std::string() : args.positional[0];
    if (!none && !IsValidLocation(location)) {
        std::cerr << "mcdl bind: \"" << location
                  << "\" is not a location: use one that `mcdl ports --list` shows (letters, digits, \".\", \"-\", "
                     "\"_\", \":\")\n";
        return cli_exit::kUsage;
    }
    // Unbinding removes the key instead of storing an empty location.
    if (none)
        station.config.Remove(kLineBindingSection, LineBindingKey(index));
    else
        station.config.SetString(kLineBindingSection, LineBindingKey(index), location);
    int osError = 0;
    if (!station.config.Save(&osError)) {
        std::cerr << "mcdl bind: cannot write " << station.config.Path() << ": " << ErrnoText(osError) << "\n";
        return cli_exit::kFailed;
    }
    if (none)
        std::cout << "Line " << line << " unbound: it takes the most recently listed card\n";
    else
        std::cout << "Line " << line << " bound to " << location << "\n";
    // The binding is already saved when the warning appears, so a mistyped location stays stored
    // until it is bound again.
    if (!none) WarnWhenNotPresent(station, location);
    return cli_exit::kOk;
}

CliRegistration bindRegistration{CliCommand{
    "bind",
    "[LOCATION]",
    "bind a line to the card at LOCATION, or unbind it (--none); without --line, show the bindings",
    {kLineOption, {"none", "", "remove the line's binding"}, kProgramDirOption, kRegistryOption, kPortDirOption},
    RunBind}};

}  // namespace
