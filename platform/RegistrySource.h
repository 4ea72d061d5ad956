#pragma once
#include <memory>
#include <string>

#include "platform/Registry.h"
#include "platform/SysfsRegistry.h"

// The registry that port discovery reads in this process: a registry tree when a root
// is given (MCDL_REGISTRY, the virtual cards' tree), otherwise the sysfs backend.
std::shared_ptr<Registry> OpenRegistry(const std::string& treeRoot, SysfsRegistryOptions sysfs = {});

// The process's registry: the one set last, or on first use OpenRegistry over
// MCDL_REGISTRY with the default USB id table. Thread-safe.
std::shared_ptr<Registry> StationRegistry();
void SetStationRegistry(std::shared_ptr<Registry> registry);
