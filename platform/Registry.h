#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Read access to the device registry that names a card's ports: keys written as
// "A\\B\\C" (backslash-separated, below the machine root) holding named values, a
// DWORD or a string each. Two backends: a registry tree on disk (RegistryTree) and a
// view of the USB serial ports in sysfs (SysfsRegistry). Names compare exactly as
// written. Every read may fail (missing key or value, wrong type, too long); callers
// treat a failure as "nothing there".
class Registry {
public:
    virtual ~Registry() = default;

    // Brings the view up to date with the devices present. A lookup calls it once
    // before its reads; the tree backend reads live and has nothing to do.
    virtual void Refresh() {}

    virtual bool KeyExists(const std::string& key) = 0;
    virtual bool ReadDword(const std::string& key, const std::string& name, uint32_t& value) = 0;
    // Fails when the value holds maxBytes or more bytes (room for the terminator, as a
    // fixed read buffer of that size would).
    virtual bool ReadString(const std::string& key, const std::string& name, std::string& value,
                            size_t maxBytes = 1024) = 0;
};
