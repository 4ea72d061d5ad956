#include "cli/CliCommon.h"

#include <cstdlib>
#include <iostream>

#include "platform/Clock.h"
#include "platform/DeviceNamespace.h"

bool ApplyCommonOptions(const CliArgs& args) {
    if (args.Has("port-dir")) DeviceNamespace::SetPortDir(args.Get("port-dir"));
    if (args.Has("time-scale")) {
        char* end = nullptr;
        std::string text = args.Get("time-scale");
        double scale = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !(scale > 0.0)) {
            std::cerr << "mcdl: --time-scale needs a number above 0, not \"" << text << "\"\n";
            return false;
        }
        Clock::SetScale(scale);
    }
    return true;
}
