// Port discovery through the sysfs backend over a tree shaped like a real /sys: a card
// with a DIAG, an NMEA and a modem interface, beside ports that are not the card's.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>

#include "device/PortDiscovery.h"
#include "platform/PortLinks.h"
#include "platform/SysfsRegistry.h"
#include "tests/platform/SysfsFixture.h"

namespace {

std::string LinkTarget(const std::string& path) {
    char target[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

class SysfsDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        sys_.AddUsbDevice("1-1.3", "05c6", "6000", 7);
        sys_.AddUsbSerialPort("1-1.3", 0, "ttyUSB0");  // DIAG
        sys_.AddUsbSerialPort("1-1.3", 1, "ttyUSB1");  // NMEA
        sys_.AddUsbSerialPort("1-1.3", 2, "ttyUSB2");  // modem
        // Some other USB modem the table does not name.
        sys_.AddUsbDevice("1-2", "1234", "5678", 3);
        sys_.AddAcmPort("1-2", 0, "ttyACM0");
    }
    SysfsRegistryOptions Options() const {
        SysfsRegistryOptions options;
        options.sysRoot = sys_.Sys();
        options.devDir = sys_.Dev();
        options.portDir = sys_.PortDir();
        return options;
    }
    SysfsFixture sys_;
};

TEST_F(SysfsDiscovery, TellsTheDiagPortFromTheModemPortAndLinksBoth) {
    SysfsRegistry registry(Options());
    int32_t diag = 0, data = 0;
    ASSERT_TRUE(FindLinePorts(registry, "", diag, data));
    ASSERT_GT(diag, 0);
    ASSERT_GT(data, 0);
    EXPECT_NE(diag, data);
    EXPECT_EQ(LinkTarget(sys_.PortDir() + "/COM" + std::to_string(diag)), sys_.Dev() + "/ttyUSB0");
    EXPECT_EQ(LinkTarget(sys_.PortDir() + "/COM" + std::to_string(data)), sys_.Dev() + "/ttyUSB2");

    // Only the card's two ports are listed: no NMEA, no foreign modem, no UART.
    std::vector<CardLocation> cards = ListCardLocations(registry);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].location, "1-1.3");
    ASSERT_EQ(cards[0].ports.size(), 2u);
    EXPECT_EQ(cards[0].ports[0].instancePath, "USB\\VID_05C6&PID_6000&MI_00\\1-1.3");
    EXPECT_EQ(cards[0].ports[0].service, "qcusbser6k");
    EXPECT_EQ(cards[0].ports[1].instancePath, "USB\\VID_05C6&PID_6000&MI_02\\1-1.3");
    EXPECT_EQ(cards[0].ports[1].service, "qcusbmdm6k");
    EXPECT_EQ(ReadPortLinks(sys_.PortDir()).size(), 2u);
}

TEST_F(SysfsDiscovery, BoundLineFindsItsLocationOnly) {
    SysfsRegistry registry(Options());
    int32_t diag = 0, data = 0;
    EXPECT_TRUE(FindLinePorts(registry, "1-1.3", diag, data));
    int32_t otherDiag = 55, otherData = 56;
    EXPECT_FALSE(FindLinePorts(registry, "1-1.4", otherDiag, otherData));
    EXPECT_EQ(otherDiag, 55);
    EXPECT_EQ(otherData, 56);
}

TEST_F(SysfsDiscovery, ConfiguredTableNamesAnotherCard) {
    SysfsRegistryOptions options = Options();
    std::string error;
    ASSERT_TRUE(options.table.Set("1234:5678:00", "diag", error)) << error;
    SysfsRegistry registry(options);
    int32_t diag = 0, data = 0;
    ASSERT_TRUE(FindLinePorts(registry, "1-2", diag, data));
    EXPECT_EQ(LinkTarget(sys_.PortDir() + "/COM" + std::to_string(diag)), sys_.Dev() + "/ttyACM0");
    EXPECT_EQ(data, 0);  // that card has no modem entry
}

}  // namespace
