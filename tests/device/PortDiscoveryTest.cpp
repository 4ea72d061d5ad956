// Port discovery over registry-tree fixtures: the services searched in order, the
// "Count" - 1 rule, "PortName" after its "COM", and fields kept on failure.
#include <gtest/gtest.h>

#include <functional>

#include "RegistryFixture.h"
#include "device/PortDiscovery.h"

namespace {

// kA and kB differ only in their last path segment, so they are two instances of the same
// interface; kModem has kA's last-segment prefix but a different MI_ part and ending.
const std::string kA = "USB\\VID_05C6&PID_6000&MI_00\\6&1a2b3c&0&0000";
const std::string kB = "USB\\VID_05C6&PID_6000&MI_00\\6&4d5e6f&0&0000";
const std::string kModem = "USB\\VID_05C6&PID_6000&MI_02\\6&1a2b3c&0&0002";

// setUp fills a fresh registry, and found is what FindLinePorts must return; diagPort and dataPort
// are what the two fields must hold afterwards, whether or not anything was found.
struct DiscoveryCase {
    const char* name;
    std::function<void(RegistryFixture&)> setUp;
    bool found;
    int32_t diagPort;
    int32_t dataPort;
};

// Every case starts both fields at these values, and no case writes either as a port, so an
// expected value equal to one of them shows the field was left untouched.
constexpr int32_t kOldDiag = 41;
constexpr int32_t kOldData = 42;

// As the expectations show, found follows the serial family only: a modem-family port is still
// stored in DATA while found stays false.
const DiscoveryCase kCases[] = {
    {"COM12 stores 12",
     [](RegistryFixture& r) {
         r.List("qcusbser6k", {kA});
         r.SetPortName(kA, "COM12");
     },
     true, 12, kOldData},
    {"COM3 stores 3",
     [](RegistryFixture& r) {
         r.List("qcusbser6k", {kA});
         r.SetPortName(kA, "COM3");
     },
     true, 3, kOldData},
    {"a service with Count 0 is skipped for the next one",
     [](RegistryFixture& r) {
         r.List("TXRusbser6k", {kB}, 0);  // a stale value "0" that Count 0 never reaches
         r.SetPortName(kB, "COM9");
         r.List("qcusbser6k", {kA});
         r.SetPortName(kA, "COM5");
     },
     true, 5, kOldData},
    {"only the modem family: DATA stored, nothing found",
     [](RegistryFixture& r) {
         r.List("qcusbmdm6k", {kModem});
         r.SetPortName(kModem, "COM7");
     },
     false, kOldDiag, 7},
    {"only the serial family: DIAG stored, DATA kept",
     [](RegistryFixture& r) {
         r.List("MIRAusbser6k", {kA});
         r.SetPortName(kA, "COM8");
     },
     true, 8, kOldData},
    {"both serial services list an instance: the first in order wins",
     [](RegistryFixture& r) {
         // The fixture writes qcusbser6k first, yet TXRusbser6k's COM4 wins, so the order comes
         // from FindLinePorts' own service list and not from the order the keys were written.
         r.List("qcusbser6k", {kB});
         r.SetPortName(kB, "COM8");
         r.List("TXRusbser6k", {kA});
         r.SetPortName(kA, "COM4");
     },
     true, 4, kOldData},
    {"the most recently listed instance (Count - 1) wins within a service",
     [](RegistryFixture& r) {
         // List writes "0" = kA and "1" = kB with Count 2, so Count - 1 = 1 picks kB, and its COM6
         // beats kA's COM4.
         r.List("qcusbser6k", {kA, kB});
         r.SetPortName(kA, "COM4");
         r.SetPortName(kB, "COM6");
     },
     true, 6, kOldData},
    {"an instance without Device Parameters: nothing found, DIAG kept",
     [](RegistryFixture& r) {
         r.List("qcusbser6k", {kA});
         // The instance key exists but has no PortName under it, so the lookup ends without a
         // port.
         r.AddBareInstance(kA);
     },
     false, kOldDiag, kOldData},
    {"an instance whose service list points nowhere: nothing found",
     [](RegistryFixture& r) { r.List("qcusbser6k", {kA}); }, false, kOldDiag, kOldData},
    {"a PortName without digits gives 0",
     [](RegistryFixture& r) {
         r.List("qcusbser6k", {kA});
         // "COMX" has no digits after "COM", so the number parsed is 0, and the instance still
         // counts as found.
         r.SetPortName(kA, "COMX");
     },
     true, 0, kOldData},
    {"the NMEA service serves DATA only when no modem service lists one",
     [](RegistryFixture& r) {
         // Both the NMEA and the modem service list a port, and DATA takes the modem's 11, not the
         // NMEA's 10.
         r.List("DIDOVeriZurausbnmea", {kB});
         r.SetPortName(kB, "COM10");
         r.List("DIDOVeriZurausbmdm6k", {kModem});
         r.SetPortName(kModem, "COM11");
     },
     false, kOldDiag, 11},
    {"both families",
     [](RegistryFixture& r) {
         r.List("qcusbser6k", {kA});
         r.SetPortName(kA, "COM21");
         r.List("TXRusbmdm6k", {kModem});
         r.SetPortName(kModem, "COM22");
     },
     true, 21, 22},
    {"an empty registry finds nothing and changes nothing", [](RegistryFixture&) {}, false, kOldDiag, kOldData},
};

// Each case gets its own RegistryFixture in a new temporary directory, so no case sees another's
// keys, and the fields are reset before every call.
TEST(PortDiscovery, FindLinePortsOverRegistryTrees) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RegistryFixture registry;
        c.setUp(registry);
        int32_t diag = kOldDiag, data = kOldData;
        EXPECT_EQ(FindLinePorts(registry.Tree(), "", diag, data), c.found);
        EXPECT_EQ(diag, c.diagPort);
        EXPECT_EQ(data, c.dataPort);
    }
}

// Count is written as a string rather than a dword, and the other service lists an instance whose
// path climbs out with "..".
TEST(PortDiscovery, MalformedTreeValuesAreNothingFound) {
    RegistryFixture registry;
    registry.Tree().WriteString(ServiceEnumKey("qcusbser6k"), "Count", "one");
    registry.List("MIRAusbser6k", {"..\\..\\..\\etc"});
    int32_t diag = kOldDiag, data = kOldData;
    EXPECT_FALSE(FindLinePorts(registry.Tree(), "", diag, data));
    EXPECT_EQ(diag, kOldDiag);
    // An instance path may not lead out of the tree.
    std::string path;
    // KeyPath refuses any key that would resolve outside the tree's root.
    EXPECT_FALSE(registry.Tree().KeyPath(InstanceParametersKey("..\\..\\..\\etc"), path));
}

// The ports are grouped by the last segment of their instance paths: diag1 and data1 both end in
// "1-1.2" and make one card, while diag2 makes a second card.
TEST(PortDiscovery, ListsEveryCardLocationWithItsPorts) {
    RegistryFixture registry;
    const std::string diag1 = "USB\\VID_05C6&PID_6000&MI_00\\1-1.2", data1 = "USB\\VID_05C6&PID_6000&MI_02\\1-1.2";
    const std::string diag2 = "USB\\VID_05C6&PID_6000&MI_00\\1-1.3";
    registry.List("qcusbser6k", {diag1, diag2});
    registry.List("qcusbmdm6k", {data1});
    registry.SetPortName(diag1, "COM3");
    registry.SetPortName(data1, "COM4");
    registry.SetPortName(diag2, "COM5");
    std::vector<CardLocation> cards = ListCardLocations(registry.Tree());
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].location, "1-1.2");
    ASSERT_EQ(cards[0].ports.size(), 2u);
    EXPECT_TRUE(cards[0].ports[0].serialFamily);
    EXPECT_EQ(cards[0].ports[0].port, 3);
    EXPECT_FALSE(cards[0].ports[1].serialFamily);
    EXPECT_EQ(cards[0].ports[1].port, 4);
    EXPECT_EQ(cards[1].location, "1-1.3");
    EXPECT_EQ(cards[1].ports.size(), 1u);
}

}  // namespace
