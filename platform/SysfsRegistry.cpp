/*
 * Each Refresh scans sysfs, keeps the ports the USB table gives a role, orders them by when each
 * was first seen, gives them COM numbers through links in the port dir, and then builds a new
 * MemoryRegistry view and swaps it in. The scanner and firstSeen_ carry state from one refresh to
 * the next, so refreshes run one at a time under refreshMutex_. Readers copy the view pointer
 * under mutex_ and query it outside the lock, so a reader keeps a whole, unchanging view even
 * while a newer one is being swapped in.
 */
#include "platform/SysfsRegistry.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "platform/DeviceNamespace.h"
#include "platform/FileLock.h"
#include "platform/PortLinks.h"
#include "platform/RegistryKeys.h"

namespace {

// One port for as long as it is plugged in: a re-enumeration gives a new bus address.
std::string Identity(const UsbSerialPort& p) {
    // Example: ttyUSB0 at location 1-1.3 on bus 1, address 5 gives "ttyUSB0|1-1.3|1.5"; a replug
    // gives a new address, so the port gets a new sequence and moves to the end of its service's
    // list.
    return p.ttyName + "|" + p.location + "|" + std::to_string(p.busNumber) + "." + std::to_string(p.deviceNumber);
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

// portDir_ reads options_ after the move; this works because options_ is declared first and so is
// initialized first, and the same holds for scanner_, which is declared last.
SysfsRegistry::SysfsRegistry(SysfsRegistryOptions options)
    : options_(std::move(options)),
      portDir_(options_.portDir.empty() ? DeviceNamespace::PortDir() : options_.portDir),
      view_(std::make_shared<MemoryRegistry>()),
      scanner_(options_.sysRoot) {}

// Called by Refresh with both mutexes held, which guards linkError_. If the dir cannot be prepared
// or locked, every port keeps number 0 and Refresh leaves it out of the view.
void SysfsRegistry::AssignNumbers(std::vector<Port>& ports) {
    std::string error;
    if (!PreparePortDir(portDir_, error)) {
        linkError_ = error;
        return;
    }
    // The file lock makes station processes that share the port dir take turns, so they cannot
    // hand out the same number or prune links while another is updating them.
    FileLock lock(portDir_ + "/.lock");
    if (!lock.Lock()) {
        linkError_ = "cannot lock the port dir " + portDir_;
        return;
    }
    std::map<int, std::string> links = ReadPortLinks(portDir_);
    const std::string devPrefix = options_.devDir + "/";
    // Links whose device node is gone belong to ports that left the bus.
    for (auto it = links.begin(); it != links.end();) {
        // Only links that point into devDir are pruned; e.g. with devDir "/dev", a link to
        // "/dev/ttyUSB3" goes when that node is absent, while a link anywhere else stays.
        if (it->second.compare(0, devPrefix.size(), devPrefix) == 0 && !Exists(it->second)) {
            RemovePortLink(portDir_, it->first);
            it = links.erase(it);
        } else {
            ++it;
        }
    }
    // A failure of a single port below overwrites this, so the last failure is the one reported.
    linkError_.clear();
    for (Port& port : ports) {
        std::string node = devPrefix + port.usb.ttyName;
        // The map is walked in ascending order, so if several links name one node, the highest
        // number wins.
        for (const auto& [number, target] : links) {
            if (target == node) port.number = number;
        }
        if (port.number != 0) continue;
        // A number counts as taken if a known link holds it or if any "COM<n>" entry already
        // exists in the dir; 0 means none was free.
        int number = AllocatePortNumber(portDir_ + "/.next-number", [&](int n) {
            return links.count(n) != 0 || Exists(portDir_ + "/COM" + std::to_string(n));
        });
        if (number == 0) {
            linkError_ = "no free COM number left in " + portDir_;
            // The port stays at 0 and is left out of the view; the remaining ports are still
            // tried.
            continue;
        }
        if (!PublishPortLink(portDir_, number, node, error)) {
            linkError_ = error;
            continue;
        }
        // Recording the new link lets later ports in this batch see the number as taken.
        links[number] = node;
        port.number = number;
    }
}

void SysfsRegistry::Refresh() {
    // One refresh at a time: the scanner remembers what the previous scan described.
    std::lock_guard<std::mutex> refreshing(refreshMutex_);
    // The scan runs before mutex_ is taken, so readers are not held up while sysfs is read.
    std::vector<UsbSerialPort> found = scanner_.Scan();
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Port> ports;
    std::set<std::string> present;
    for (auto& usb : found) {
        UsbPortRole role = options_.table.RoleOf(usb.vendorId, usb.productId, usb.interfaceNumber);
        if (role == UsbPortRole::None) continue;
        Port port;
        port.role = role;
        port.service = role == UsbPortRole::Diag ? options_.serialService : options_.modemService;
        port.instancePath = UsbInstancePath(usb.vendorId, usb.productId, usb.interfaceNumber, usb.location);
        port.usb = std::move(usb);
        std::string id = Identity(port.usb);
        present.insert(id);
        // Each new identity gets the next sequence, in the scanner's tty-name order; a known
        // identity keeps its sequence.
        if (!firstSeen_.count(id)) firstSeen_[id] = nextSequence_++;
        ports.push_back(std::move(port));
    }
    // Identities that are gone are forgotten, so a port that comes back is treated as a new
    // arrival.
    for (auto it = firstSeen_.begin(); it != firstSeen_.end();)
        it = present.count(it->first) ? std::next(it) : firstSeen_.erase(it);
    // Services list their instances in the order the devices arrived; ports found in
    // the same scan are ordered by bus and bus address (a later arrival has a higher one).
    std::sort(ports.begin(), ports.end(), [&](const Port& a, const Port& b) {
        // Every identity was inserted above, so operator[] adds nothing. Sequences are distinct,
        // e.g. ttyUSB2 seen earlier (seq 4) sorts before ttyUSB0 new now (seq 7).
        return std::make_tuple(firstSeen_[Identity(a.usb)], a.usb.busNumber, a.usb.deviceNumber,
                               a.usb.interfaceNumber) <
               std::make_tuple(firstSeen_[Identity(b.usb)], b.usb.busNumber, b.usb.deviceNumber, b.usb.interfaceNumber);
    });
    AssignNumbers(ports);

    auto view = std::make_shared<MemoryRegistry>();
    std::map<std::string, uint32_t> counts;
    // Both services start at Count 0, so a service with no numbered port still reads 0.
    view->SetDword(ServiceEnumKey(options_.serialService), "Count", 0);
    view->SetDword(ServiceEnumKey(options_.modemService), "Count", 0);
    for (const Port& port : ports) {
        // Skipping unnumbered ports keeps the index names contiguous; e.g. two DIAG ports at COM3
        // and COM5 become serial values "0" and "1" with Count 2.
        if (port.number == 0) continue;
        uint32_t& count = counts[port.service];
        view->SetString(ServiceEnumKey(port.service), std::to_string(count), port.instancePath);
        ++count;
        view->SetDword(ServiceEnumKey(port.service), "Count", count);
        view->SetString(InstanceParametersKey(port.instancePath), "PortName", "COM" + std::to_string(port.number));
    }
    // Readers that still hold the old pointer keep reading the old view.
    view_ = std::move(view);
    ports_ = std::move(ports);
}

std::shared_ptr<MemoryRegistry> SysfsRegistry::View() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return view_;
}

bool SysfsRegistry::KeyExists(const std::string& key) { return View()->KeyExists(key); }

bool SysfsRegistry::ReadDword(const std::string& key, const std::string& name, uint32_t& value) {
    return View()->ReadDword(key, name, value);
}

bool SysfsRegistry::ReadString(const std::string& key, const std::string& name, std::string& value, size_t maxBytes) {
    return View()->ReadString(key, name, value, maxBytes);
}

std::vector<SysfsRegistry::Port> SysfsRegistry::Ports() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return ports_;
}

std::string SysfsRegistry::LinkError() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return linkError_;
}
