#include "platform/SysfsPortScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

// The USB interface of a tty is its device or one of the device's first ancestors: the
// device itself (cdc-acm), its parent (the usb-serial port device) or a level above.
constexpr int kInterfaceLevels = 3;

// A sysfs attribute: one short line.
bool ReadAttribute(const std::string& path, std::string& value) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n < 0) return false;
    value.assign(buffer, static_cast<size_t>(n));
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    size_t first = 0;
    while (first < value.size() && std::isspace(static_cast<unsigned char>(value[first]))) ++first;
    value.erase(0, first);
    return true;
}

bool ReadHexAttribute(const std::string& path, unsigned maxValue, unsigned& value) {
    std::string text;
    if (!ReadAttribute(path, text) || text.empty() || text.size() > 8) return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0' || v > maxValue) return false;
    value = static_cast<unsigned>(v);
    return true;
}

int ReadDecimalAttribute(const std::string& path) {
    std::string text;
    if (!ReadAttribute(path, text) || text.empty() || text.size() > 9) return 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && v >= 0 ? static_cast<int>(v) : 0;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string Parent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return {};
    return resolved;
}

bool Within(const std::string& path, const std::string& root) {
    return root == "/" || path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The USB interface that serves the tty: the device itself (cdc-acm) or one of its
// first ancestors (the usb-serial port device of the usb-serial drivers).
bool DescribePort(const std::string& sysRoot, const std::string& ttyName, UsbSerialPort& port) {
    std::string device = RealPath(sysRoot + "/class/tty/" + ttyName + "/device");
    if (device.empty() || !Within(device, sysRoot)) return false;
    std::string interfaceDir = device;
    for (int level = 0; level < kInterfaceLevels && !Exists(interfaceDir + "/bInterfaceNumber"); ++level) {
        interfaceDir = Parent(interfaceDir);
        if (!Within(interfaceDir, sysRoot) || interfaceDir == sysRoot) return false;
    }
    unsigned iface = 0, vendor = 0, product = 0;
    if (!ReadHexAttribute(interfaceDir + "/bInterfaceNumber", 0xFF, iface)) return false;
    std::string usbDevice = Parent(interfaceDir);
    if (!Within(usbDevice, sysRoot) || !ReadHexAttribute(usbDevice + "/idVendor", 0xFFFF, vendor) ||
        !ReadHexAttribute(usbDevice + "/idProduct", 0xFFFF, product))
        return false;
    port.ttyName = ttyName;
    port.location = BaseName(usbDevice);
    if (!IsPlainLocation(port.location)) return false;
    port.vendorId = static_cast<uint16_t>(vendor);
    port.productId = static_cast<uint16_t>(product);
    port.interfaceNumber = static_cast<int>(iface);
    port.busNumber = ReadDecimalAttribute(usbDevice + "/busnum");
    port.deviceNumber = ReadDecimalAttribute(usbDevice + "/devnum");
    return true;
}

// Whether the tty has a device with a USB interface among its first ancestors, by
// existence checks relative to the open class directory (the kernel resolves each path
// in one call; ".." after the device link is the parent of its target). Only a tty that
// passes is described in full: most ttys (virtual consoles, ptys, built-in UARTs) fail
// here, and resolving each of them component by component cost the bulk of a scan.
bool MayServeUsbInterface(int classDir, const std::string& ttyName) {
    std::string device = ttyName + "/device";
    if (::faccessat(classDir, device.c_str(), F_OK, 0) != 0) return false;
    for (int level = 0; level <= kInterfaceLevels; ++level, device += "/..") {
        if (::faccessat(classDir, (device + "/bInterfaceNumber").c_str(), F_OK, 0) == 0) return true;
    }
    return false;
}

}  // namespace

bool IsPlainLocation(const std::string& location) {
    if (location.empty() || location == "." || location == ".." || location.size() > 64) return false;
    return std::all_of(location.begin(), location.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':';
    });
}

UsbSerialPortScanner::UsbSerialPortScanner(std::string sysRoot, Reuse reuse)
    : sysRoot_(std::move(sysRoot)), reuse_(reuse) {}

std::vector<UsbSerialPort> UsbSerialPortScanner::Scan() {
    described_ = 0;
    std::vector<UsbSerialPort> ports;
    std::string sysRoot = RealPath(sysRoot_);
    DIR* dir = sysRoot.empty() ? nullptr : ::opendir((sysRoot + "/class/tty").c_str());
    if (dir == nullptr) {
        known_.clear();
        return ports;
    }
    struct statfs fileSystem {};
    const bool reuse =
        sysRoot == resolvedRoot_ &&
        (reuse_ == Reuse::Always || (::fstatfs(::dirfd(dir), &fileSystem) == 0 && fileSystem.f_type == SYSFS_MAGIC));
    resolvedRoot_ = sysRoot;
    std::map<std::string, Known> seen;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) continue;
        auto known = known_.find(name);
        if (reuse && known != known_.end() && known->second.entryId == entry->d_ino) {
            if (known->second.isPort) ports.push_back(known->second.port);
            seen.insert(known_.extract(known));
            continue;
        }
        ++described_;
        Known now;
        now.entryId = entry->d_ino;
        // A tty that looks served by a USB interface but cannot be described (an attribute
        // unreadable) is described again next time.
        bool lasting = true;
        if (MayServeUsbInterface(::dirfd(dir), name)) lasting = now.isPort = DescribePort(sysRoot, name, now.port);
        if (now.isPort) ports.push_back(now.port);
        if (lasting) seen.emplace(std::move(name), std::move(now));
    }
    ::closedir(dir);
    known_ = std::move(seen);
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.ttyName < b.ttyName; });
    return ports;
}

std::vector<UsbSerialPort> ScanUsbSerialPorts(const std::string& sysRoot) {
    return UsbSerialPortScanner(sysRoot).Scan();
}
