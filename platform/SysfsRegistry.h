#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MemoryRegistry.h"
#include "platform/Registry.h"
#include "platform/SysfsPortScan.h"
#include "platform/UsbPortTable.h"

struct SysfsRegistryOptions {
    std::string sysRoot = "/sys";
    std::string devDir = "/dev";
    std::string portDir;  // empty: the station's port dir (DeviceNamespace::PortDir())
    UsbPortTable table = UsbPortTable::Defaults();
    // The driver services the ports are listed under.
    std::string serialService = "qcusbser6k";
    std::string modemService = "qcusbmdm6k";
};

// The registry backend for real cards. Each refresh scans the USB serial ttys in
// sysfs, keeps those that the USB id table names as a DIAG or modem port, gives each a
// COM number and a "<port dir>/COM<N>" link to its device node, and presents them as
// the registry shows driver services and device instances: the DIAG ports under the
// serial service, the modem ports under the modem service, each service listing its
// instances in the order they appeared (the newest last), each instance
// "USB\\VID_vvvv&PID_pppp&MI_ii\\<USB device path>" with its "PortName" "COM<N>".
//
// A port keeps its number while its device node exists (the link is the record of it,
// shared with every station process on the same port dir under a lock); a link whose
// node is gone is removed, and new ports get numbers from a counter, so a number is not
// handed to another port soon after. Links to other places are never touched.
class SysfsRegistry : public Registry {
public:
    explicit SysfsRegistry(SysfsRegistryOptions options);

    void Refresh() override;
    bool KeyExists(const std::string& key) override;
    bool ReadDword(const std::string& key, const std::string& name, uint32_t& value) override;
    bool ReadString(const std::string& key, const std::string& name, std::string& value,
                    size_t maxBytes = 1024) override;

    struct Port {
        UsbSerialPort usb;
        UsbPortRole role = UsbPortRole::None;
        int number = 0;  // 0 when no link could be made
        std::string service;
        std::string instancePath;
    };
    // The card ports of the last refresh, in the order of their services' lists.
    std::vector<Port> Ports() const;
    // Why the last refresh could not keep the links (empty when it could).
    std::string LinkError() const;
    const std::string& PortDir() const { return portDir_; }

private:
    std::shared_ptr<MemoryRegistry> View() const;
    void AssignNumbers(std::vector<Port>& ports);

    SysfsRegistryOptions options_;
    std::string portDir_;
    // Lock order: refreshMutex_, then mutex_ (readers take only mutex_).
    std::mutex refreshMutex_;
    mutable std::mutex mutex_;
    std::shared_ptr<MemoryRegistry> view_;
    std::vector<Port> ports_;
    std::string linkError_;
    // Order of appearance: a port seen first in an earlier refresh is listed earlier.
    std::map<std::string, uint64_t> firstSeen_;
    uint64_t nextSequence_ = 0;
    UsbSerialPortScanner scanner_;  // under refreshMutex_
};
