/*
 * Helpers for the options and usage errors that several commands share. ApplyCommonOptions sets
 * the port directory and the clock scale, and PathsFromOptions turns the directory options into
 * resolved station paths. UsageError reports a bad command line with exit code 2. Each message is
 * prefixed with CliRegistry::RunningName(), so it reads "mcdl <command>: ..." once main has chosen
 * the command.
 */
#include "cli/CliCommon.h"

#include <cstdlib>
#include <iostream>

#include "platform/Clock.h"
#include "platform/DeviceNamespace.h"

bool ApplyCommonOptions(const CliArgs& args) {
    // The directory is passed on as given; it is not checked here.
    if (args.Has("port-dir")) DeviceNamespace::SetPortDir(args.Get("port-dir"));
    if (args.Has("time-scale")) {
        std::string text = args.Get("time-scale");
        const auto scale = Clock::ParseScale(text);
        if (!scale) {
            std::cerr << CliRegistry::RunningName() << ": --time-scale needs a number above 0, not \"" << text
                      << "\"\n";
            return false;
        }
        Clock::SetScale(*scale);
    } else if (const std::string text = Clock::InvalidEnvironmentScale(); !text.empty()) {
        std::cerr << CliRegistry::RunningName() << ": MCDL_TIME_SCALE needs a number above 0, not \"" << text << "\"\n";
        return false;
    }
    return true;
}

AppPaths PathsFromOptions(const CliArgs& args) {
    AppPathOverrides overrides;
    // Get gives "" for an absent option, and AppPaths::Resolve receives that empty override.
    overrides.programDir = args.Get("program-dir");
    overrides.systemDir = args.Get("system-dir");
    overrides.portDir = args.Get("port-dir");
    overrides.registryRoot = args.Get("registry");
    return AppPaths::Resolve(overrides);
}

int UsageError(const std::string& text) {
    std::cerr << CliRegistry::RunningName() << ": " << text << "\n";
    return cli_exit::kUsage;
}
