/*
 * Keeps one process-wide registry behind a mutex. It is created on first use from MCDL_REGISTRY
 * and can be replaced at any time. Callers get a shared_ptr, so a replaced registry lives on while
 * someone holds it.
 */
#include "platform/RegistrySource.h"

#include <cstdlib>
#include <mutex>

#include "platform/RegistryTree.h"

namespace {

std::mutex& SourceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Registry>& Current() {
    static std::shared_ptr<Registry> registry;
    return registry;
}

}  // namespace

std::shared_ptr<Registry> OpenRegistry(const std::string& treeRoot, SysfsRegistryOptions sysfs) {
    if (!treeRoot.empty()) return std::make_shared<RegistryTree>(treeRoot);
    return std::make_shared<SysfsRegistry>(std::move(sysfs));
}

std::shared_ptr<Registry> StationRegistry() {
    std::lock_guard<std::mutex> lock(SourceMutex());
    // After SetStationRegistry(nullptr), the next call opens a fresh registry from the environment
    // again.
    if (!Current()) {
        const char* root = std::getenv("MCDL_REGISTRY");
        Current() = OpenRegistry(root != nullptr ? root : "");
    }
    return Current();
}

void SetStationRegistry(std::shared_ptr<Registry> registry) {
    std::lock_guard<std::mutex> lock(SourceMutex());
    Current() = std::move(registry);
}
