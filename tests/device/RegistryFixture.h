#pragma once
// A registry tree in a temporary directory, filled the way drivers fill the registry.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/RegistryKeys.h"
#include "platform/RegistryTree.h"

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/mcdl-device-XXXXXX";
        path_ = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class RegistryFixture {
public:
    RegistryFixture() : tree_(dir_ / "registry") {}
    RegistryTree& Tree() { return tree_; }
    const std::string& Root() const { return tree_.Root(); }

    // The service lists these instances, the last one the newest; Count as given
    // (by default the number of instances).
    void List(const std::string& service, const std::vector<std::string>& instances, int count = -1) {
        const std::string key = ServiceEnumKey(service);
        for (size_t i = 0; i < instances.size(); ++i) tree_.WriteString(key, std::to_string(i), instances[i]);
        tree_.WriteDword(key, "Count",
                         count < 0 ? static_cast<uint32_t>(instances.size()) : static_cast<uint32_t>(count));
    }
    void SetPortName(const std::string& instance, const std::string& portName) {
        tree_.WriteString(InstanceParametersKey(instance), "PortName", portName);
    }
    // An instance key that exists without its "Device Parameters" subkey.
    void AddBareInstance(const std::string& instance) {
        tree_.WriteString(InstanceKey(instance), "DeviceDesc", "USB serial port");
    }

private:
    TempDir dir_;
    RegistryTree tree_;
};
