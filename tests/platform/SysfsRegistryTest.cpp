// The sysfs backend's COM numbers and port dir links: a number stays with its port
// while the port exists (also for a second station process on the same port dir), a
// port that left loses its link, and a new one gets a number not handed out just before.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <tuple>

#include "platform/PortLinks.h"
#include "platform/RegistryKeys.h"
#include "platform/SysfsRegistry.h"
#include "tests/platform/SysfsFixture.h"

namespace {

SysfsRegistryOptions OptionsFor(const SysfsFixture& sys) {
    SysfsRegistryOptions options;
    options.sysRoot = sys.Sys();
    options.devDir = sys.Dev();
    options.portDir = sys.PortDir();
    return options;
}

std::map<std::string, int> NumbersByTty(const SysfsRegistry& registry) {
    std::map<std::string, int> numbers;
    for (const auto& port : registry.Ports()) numbers[port.usb.ttyName] = port.number;
    return numbers;
}

TEST(SysfsPortScan, FindsUsbSerialAndAcmPortsOnly) {
    SysfsFixture sys;
    sys.AddUsbDevice("2-1", "05c6", "6000", 4);
    sys.AddUsbSerialPort("2-1", 2, "ttyUSB5");
    sys.AddAcmPort("2-1", 3, "ttyACM1");
    std::vector<UsbSerialPort> ports = ScanUsbSerialPorts(sys.Sys());
    ASSERT_EQ(ports.size(), 2u);  // no tty0, no ttyS0
    EXPECT_EQ(ports[0].ttyName, "ttyACM1");
    EXPECT_EQ(ports[0].interfaceNumber, 3);
    EXPECT_EQ(ports[1].ttyName, "ttyUSB5");
    EXPECT_EQ(ports[1].location, "2-1");
    EXPECT_EQ(ports[1].vendorId, 0x05C6);
    EXPECT_EQ(ports[1].productId, 0x6000);
    EXPECT_EQ(ports[1].interfaceNumber, 2);
    EXPECT_EQ(ports[1].deviceNumber, 4);
}

auto Described(const std::vector<UsbSerialPort>& ports) {
    std::vector<std::tuple<std::string, std::string, int, int, int, int, int>> rows;
    for (const auto& p : ports)
        rows.emplace_back(p.ttyName, p.location, p.vendorId, p.productId, p.interfaceNumber, p.busNumber,
                          p.deviceNumber);
    return rows;
}

// A scanner that takes the entries it met before from its previous scan still finds
// what a fresh scan finds after each arrival, re-enumeration and removal.
TEST(SysfsPortScan, RepeatedScansSeeCardsComeAndGo) {
    SysfsFixture sys;
    UsbSerialPortScanner scanner(sys.Sys(), UsbSerialPortScanner::Reuse::Always);
    auto scanAgrees = [&](size_t ports) {
        std::vector<UsbSerialPort> found = scanner.Scan();
        EXPECT_EQ(found.size(), ports);
        EXPECT_EQ(Described(found), Described(ScanUsbSerialPorts(sys.Sys())));
        return found;
    };
    sys.AddUsbDevice("1-1", "05c6", "6000", 5);
    sys.AddUsbSerialPort("1-1", 0, "ttyUSB0");
    scanAgrees(1);
    scanAgrees(1);
    EXPECT_EQ(scanner.Described(), 0u);  // nothing came or went

    sys.AddUsbDevice("1-2", "05c6", "6000", 6);
    sys.AddAcmPort("1-2", 0, "ttyACM0");
    scanAgrees(2);
    EXPECT_EQ(scanner.Described(), 1u);

    // The first card re-enumerates between two scans under the same tty name. Its old
    // entry's inode is kept in use, as sysfs never hands an entry's id to another.
    std::filesystem::create_hard_link(sys.Sys() + "/class/tty/ttyUSB0", sys.Root() + "/old-ttyUSB0");
    sys.RemoveUsbDevice("1-1", {"ttyUSB0"});
    sys.AddUsbDevice("1-1", "05c6", "6000", 7);
    sys.AddUsbSerialPort("1-1", 0, "ttyUSB0");
    std::vector<UsbSerialPort> found = scanAgrees(2);
    EXPECT_EQ(found[1].deviceNumber, 7);

    sys.RemoveUsbDevice("1-2", {"ttyACM0"});
    scanAgrees(1);
    sys.RemoveUsbDevice("1-1", {"ttyUSB0"});
    scanAgrees(0);
}

TEST(SysfsRegistry, NumbersStayWhilePortsExistAndAreNotReusedAtOnce) {
    SysfsFixture sys;
    sys.AddUsbDevice("1-1", "05c6", "6000", 5);
    sys.AddUsbSerialPort("1-1", 0, "ttyUSB0");
    sys.AddUsbSerialPort("1-1", 2, "ttyUSB1");
    // Someone's own link to another device stays untouched.
    std::string error;
    ASSERT_TRUE(PreparePortDir(sys.PortDir(), error)) << error;
    ASSERT_EQ(::symlink("/dev/ttyS0", (sys.PortDir() + "/COM1").c_str()), 0);

    SysfsRegistry first(OptionsFor(sys));
    first.Refresh();
    auto before = NumbersByTty(first);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_NE(before["ttyUSB0"], 1);

    first.Refresh();
    EXPECT_EQ(NumbersByTty(first), before);
    // A second station process on the same port dir sees the same numbers.
    SysfsRegistry second(OptionsFor(sys));
    second.Refresh();
    EXPECT_EQ(NumbersByTty(second), before);

    // The card re-enumerates: its ports go (links removed) and come back with a new
    // bus address and new numbers.
    sys.RemoveUsbDevice("1-1", {"ttyUSB0", "ttyUSB1"});
    first.Refresh();
    EXPECT_TRUE(first.Ports().empty());
    EXPECT_FALSE(ReadPortLinks(sys.PortDir()).count(before["ttyUSB0"]));
    uint32_t count = 99;
    EXPECT_TRUE(first.ReadDword(ServiceEnumKey("qcusbser6k"), "Count", count));
    EXPECT_EQ(count, 0u);

    sys.AddUsbDevice("1-1", "05c6", "6000", 6);
    sys.AddUsbSerialPort("1-1", 0, "ttyUSB0");
    sys.AddUsbSerialPort("1-1", 2, "ttyUSB1");
    first.Refresh();
    auto after = NumbersByTty(first);
    EXPECT_NE(after["ttyUSB0"], before["ttyUSB0"]);
    EXPECT_NE(after["ttyUSB0"], before["ttyUSB1"]);
    EXPECT_NE(after["ttyUSB1"], before["ttyUSB1"]);
    EXPECT_EQ(ReadPortLinks(sys.PortDir()).at(1), "/dev/ttyS0");
    EXPECT_EQ(first.LinkError(), "");
}

TEST(SysfsRegistry, ServiceListsTheNewestCardLast) {
    SysfsFixture sys;
    sys.AddUsbDevice("1-2", "05c6", "6000", 9);
    sys.AddUsbSerialPort("1-2", 0, "ttyUSB3");
    SysfsRegistry registry(OptionsFor(sys));
    registry.Refresh();
    // A card plugged in later, on a lower tty number.
    sys.AddUsbDevice("1-1", "05c6", "6000", 10);
    sys.AddUsbSerialPort("1-1", 0, "ttyUSB0");
    registry.Refresh();
    std::string newest;
    ASSERT_TRUE(registry.ReadString(ServiceEnumKey("qcusbser6k"), "1", newest));
    EXPECT_EQ(InstanceLocation(newest), "1-1");
}

}  // namespace
