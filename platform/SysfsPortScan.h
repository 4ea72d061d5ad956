#pragma once
#include <cstdint>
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

// True for a USB device path made only of letters, digits and ".", "-", "_", ":" and
// not "." or "..": safe as a file name and as the last segment of an instance path.
bool IsPlainLocation(const std::string& location);
