/*
 * Resolves the station's directories from the command's options and opens a station session: the
 * single-instance lock first, then the registry the station config chooses. Registry errors are
 * printed without failing the session; only a lock held elsewhere returns false.
 */
#include "cli/StationSession.h"

#include <iostream>
#include <string>
#include <vector>

#include "cli/PortsConfig.h"
#include "platform/RegistrySource.h"

AppPaths StationPathsFrom(const CliArgs& args) {
    AppPathOverrides overrides;
    overrides.programDir = args.Get("program-dir");
    overrides.systemDir = args.Get("system-dir");
    overrides.portDir = args.Get("port-dir");
    overrides.registryRoot = args.Get("registry");
    return AppPaths::Resolve(overrides);
}

bool OpenStationSession(const AppPaths& paths, SingleInstance& instance) {
    if (instance.Acquire() == SingleInstance::Result::HeldElsewhere) {
        std::cerr << "mcdl: another station runs on this machine; close it first\n";
        return false;
    }
    PortsStation ports;
    ports.paths = paths;
    ports.config.Load(StationConfig::PathIn(paths.programDir));
    std::vector<std::string> registryErrors;
    SetStationRegistry(OpenStationRegistry(ports, registryErrors));
    for (const auto& e : registryErrors) std::cerr << "mcdl: " << e << "\n";
    return true;
}
