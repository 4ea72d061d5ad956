#pragma once
// A directory shaped like the parts of /sys and /dev that the sysfs port discovery
// reads: USB devices with interfaces, usb-serial (ttyUSB) and cdc-acm (ttyACM) ports,
// /sys/class/tty links into the device tree as the kernel makes them, and device nodes
// (plain files here).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

class SysfsFixture {
public:
    SysfsFixture() {
        char pattern[] = "/tmp/mcdl-sysfs-XXXXXX";
        root_ = ::mkdtemp(pattern) ? pattern : "";
        std::filesystem::create_directories(Sys() + "/class/tty");
        std::filesystem::create_directories(Dev());
        std::filesystem::create_directories(Sys() + "/devices/virtual/tty/tty0");
        Link("../../devices/virtual/tty/tty0", Sys() + "/class/tty/tty0");
        // A built-in UART: a tty with a device that is no USB interface.
        std::filesystem::create_directories(Sys() + "/devices/platform/serial8250/tty/ttyS0");
        Link("../../../serial8250", Sys() + "/devices/platform/serial8250/tty/ttyS0/device");
        Link("../../devices/platform/serial8250/tty/ttyS0", Sys() + "/class/tty/ttyS0");
        Write(Dev() + "/ttyS0", "");
    }
    ~SysfsFixture() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    SysfsFixture(const SysfsFixture&) = delete;
    SysfsFixture& operator=(const SysfsFixture&) = delete;

    std::string Sys() const { return root_ + "/sys"; }
    std::string Dev() const { return root_ + "/dev"; }
    std::string PortDir() const { return root_ + "/ports"; }
    const std::string& Root() const { return root_; }

    // A USB device at location (its device path, "1-1.3") on bus 1.
    void AddUsbDevice(const std::string& location, const char* vendor, const char* product, int devnum) {
        std::string dir = DeviceDir(location);
        std::filesystem::create_directories(dir);
        Write(dir + "/idVendor", std::string(vendor) + "\n");
        Write(dir + "/idProduct", std::string(product) + "\n");
        Write(dir + "/busnum", "1\n");
        Write(dir + "/devnum", std::to_string(devnum) + "\n");
    }

    // A usb-serial port (option, qcserial): interface dir / ttyUSBn / tty / ttyUSBn.
    void AddUsbSerialPort(const std::string& location, int interfaceNumber, const std::string& tty) {
        std::string iface = InterfaceDir(location, interfaceNumber);
        std::filesystem::create_directories(iface + "/" + tty + "/tty/" + tty);
        Write(iface + "/bInterfaceNumber", TwoHex(interfaceNumber) + "\n");
        Write(iface + "/" + tty + "/tty/" + tty + "/dev", "188:0\n");
        Link("../../../" + tty, iface + "/" + tty + "/tty/" + tty + "/device");
        Link(Relative(iface + "/" + tty + "/tty/" + tty), Sys() + "/class/tty/" + tty);
        Write(Dev() + "/" + tty, "");
    }

    // A cdc-acm port: interface dir / tty / ttyACMn, its device the interface itself.
    void AddAcmPort(const std::string& location, int interfaceNumber, const std::string& tty) {
        std::string iface = InterfaceDir(location, interfaceNumber);
        std::filesystem::create_directories(iface + "/tty/" + tty);
        Write(iface + "/bInterfaceNumber", TwoHex(interfaceNumber) + "\n");
        Link("../../../" + Base(iface), iface + "/tty/" + tty + "/device");
        Link(Relative(iface + "/tty/" + tty), Sys() + "/class/tty/" + tty);
        Write(Dev() + "/" + tty, "");
    }

    // The card is pulled out: its device tree, class links and device nodes go.
    void RemoveUsbDevice(const std::string& location, std::initializer_list<const char*> ttys) {
        std::filesystem::remove_all(DeviceDir(location));
        for (const char* tty : ttys) {
            std::filesystem::remove(Sys() + "/class/tty/" + tty);
            std::filesystem::remove(Dev() + "/" + tty);
        }
    }

private:
    std::string DeviceDir(const std::string& location) const {
        // 1-1.3 sits below its hub 1-1, like the kernel's tree.
        std::string parent = location.substr(0, location.find('.'));
        return Sys() + "/devices/pci0000:00/0000:00:14.0/usb1/" + (parent == location ? "" : parent + "/") + location;
    }
    std::string InterfaceDir(const std::string& location, int interfaceNumber) const {
        return DeviceDir(location) + "/" + location + ":1." + std::to_string(interfaceNumber);
    }
    std::string Relative(const std::string& target) const { return "../../" + target.substr(Sys().size() + 1); }
    static std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }
    static std::string TwoHex(int n) {
        char text[8];
        std::snprintf(text, sizeof text, "%02x", n);
        return text;
    }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static void Link(const std::string& target, const std::string& link) {
        std::filesystem::create_directory_symlink(target, link);
    }

    std::string root_;
};
