#include "platform/SysfsPortScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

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
    for (int level = 0; level < 3 && !Exists(interfaceDir + "/bInterfaceNumber"); ++level) {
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

}  // namespace

bool IsPlainLocation(const std::string& location) {
    if (location.empty() || location == "." || location == ".." || location.size() > 64) return false;
    return std::all_of(location.begin(), location.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':';
    });
}

std::vector<UsbSerialPort> ScanUsbSerialPorts(const std::string& sysRootIn) {
    std::vector<UsbSerialPort> ports;
    std::string sysRoot = RealPath(sysRootIn);
    if (sysRoot.empty()) return ports;
    DIR* dir = ::opendir((sysRoot + "/class/tty").c_str());
    if (dir == nullptr) return ports;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) continue;
        UsbSerialPort port;
        if (DescribePort(sysRoot, name, port)) ports.push_back(std::move(port));
    }
    ::closedir(dir);
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.ttyName < b.ttyName; });
    return ports;
}
