#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A tty served by a USB interface, as sysfs shows it under <root>/class/tty.
struct UsbSerialPort {
    std::string ttyName;   // "ttyUSB0"; the device node is <dev dir>/<ttyName>
    std::string location;  // the USB device path, "1-1.3": stays while the device is plugged in that socket
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = 0;
    int busNumber = 0;
    int deviceNumber = 0;  // the bus address; a new one each time the device enumerates
};

// Every USB serial tty under <sysRoot>/class/tty (ttyUSB* of the usb-serial drivers,
// ttyACM* of cdc-acm, ...), sorted by tty name. Entries without a USB interface among
// their first ancestors (virtual consoles, ptys, built-in UARTs) are left out.
std::vector<UsbSerialPort> ScanUsbSerialPorts(const std::string& sysRoot);

// The same scan made again and again (every port search of every line), describing only
// the entries it has not met before. On sysfs an entry's id (the inode number its
// directory lists) is never handed to another entry, and what serves a tty does not
// change while its entry lives: a tty that leaves and comes back, even under the same
// name, is a new entry. So a scan costs one listing of the directory while no tty comes
// or goes, where describing the many ttys that are no card port again cost the most of
// an idle station's time. On other file systems, whose inode numbers are reused (test
// trees), every scan describes every entry unless the caller asks for Always (and then
// keeps the entries' ids unique). Not thread-safe.
class UsbSerialPortScanner {
public:
    enum class Reuse { OnSysfs, Always };
    explicit UsbSerialPortScanner(std::string sysRoot, Reuse reuse = Reuse::OnSysfs);

    std::vector<UsbSerialPort> Scan();
    // How many entries the last scan described (the others it knew already).
    size_t Described() const { return described_; }

private:
    struct Known {
        uint64_t entryId = 0;
        bool isPort = false;
        UsbSerialPort port;
    };
    std::string sysRoot_;
    Reuse reuse_;
    std::string resolvedRoot_;
    std::map<std::string, Known> known_;
    size_t described_ = 0;
};

// True for a USB device path made only of letters, digits and ".", "-", "_", ":" and
// not "." or "..": safe as a file name and as the last segment of an instance path.
bool IsPlainLocation(const std::string& location);
