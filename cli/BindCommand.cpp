#include <cstring>
#include <iostream>

#include "cli/CliCommon.h"
#include "cli/PortsConfig.h"
#include "device/LineBinding.h"
#include "platform/ErrnoText.h"

namespace {

int RunBind(const CliArgs& args) {
    long line = 0;
    if (!args.GetInt("line", 1, 8, line)) return cli_exit::kUsage;
    PortsStation station;
    if (!LoadPortsStation(args, station)) return cli_exit::kUsage;
    if (line == 0) {
        if (!args.positional.empty() || args.Has("none")) {
            std::cerr << "mcdl bind: --line N is required\n";
            return cli_exit::kUsage;
        }
        for (int i = 0; i < 8; ++i) {
            std::string location = BoundLocation(station.config, i);
            std::cout << "Line " << i + 1 << ": " << (location.empty() ? "unbound" : location) << "\n";
        }
        return cli_exit::kOk;
    }
    const int index = static_cast<int>(line) - 1;
    bool none = args.Has("none");
    if (none == (args.positional.size() == 1) || args.positional.size() > 1) {
        std::cerr << "mcdl bind: give either a LOCATION (see `mcdl ports --list`) or --none\n";
        return cli_exit::kUsage;
    }
    std::string location = none ? std::string() : args.positional[0];
    if (!none && !IsValidLocation(location)) {
        std::cerr << "mcdl bind: \"" << location
                  << "\" is not a location: use one that `mcdl ports --list` shows (letters, digits, \".\", \"-\", "
                     "\"_\", \":\")\n";
        return cli_exit::kUsage;
    }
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
    return cli_exit::kOk;
}

CliRegistration registration{
    CliCommand{"bind",
               "[LOCATION]",
               "bind a line to the card at LOCATION, or unbind it (--none); without --line, show the bindings",
               {kLineOption, {"none", "", "remove the line's binding"}, kProgramDirOption},
               RunBind}};

}  // namespace
