// The USB id table of the sysfs backend: defaults, configured entries, malformed ones.
#include <gtest/gtest.h>

#include "platform/UsbPortTable.h"

TEST(UsbPortTable, ConfiguredEntriesExtendAndOverrideTheDefaults) {
    std::vector<std::string> errors;
    UsbPortTable table = UsbPortTable::WithEntries({{"19d2:0031:01", "DIAG"},
                                                    {"19D2:0031:*", "modem"},
                                                    {"05C6:6000:02", "none"},
                                                    {"05C6:6000", "diag"},
                                                    {"05C6:6000:100", "diag"},
                                                    {"G5C6:6000:00", "diag"},
                                                    {"05C6:6000:01", "nmea"}},
                                                   errors);
    // Exactly four entries are refused; the three whose roles are checked below are accepted,
    // leaving "05C6:6000" without an interface, interface 100, the non-hex vendor "G5C6" and the
    // role "nmea".
    EXPECT_EQ(errors.size(), 4u);
    // Interface 0 of 05C6:6000 is Diag although no accepted entry names it, so that role comes
    // from the defaults.
    EXPECT_EQ(table.RoleOf(0x05C6, 0x6000, 0), UsbPortRole::Diag);
    EXPECT_EQ(table.RoleOf(0x05C6, 0x6000, 1), UsbPortRole::None);
    // The accepted "none" entry leaves interface 2 with no role.
    EXPECT_EQ(table.RoleOf(0x05C6, 0x6000, 2), UsbPortRole::None);  // switched off
    EXPECT_EQ(table.RoleOf(0x19D2, 0x0031, 1), UsbPortRole::Diag);  // exact entry over "*"
    EXPECT_EQ(table.RoleOf(0x19D2, 0x0031, 3), UsbPortRole::Modem);
    EXPECT_EQ(table.RoleOf(0x1234, 0x0031, 1), UsbPortRole::None);
    // Each vendor:product pair appears once, in upper-case four-digit hex, comma-separated.
    EXPECT_EQ(table.DeviceList(), "05C6:6000,19D2:0031");
    // FormatIds pads 0x31 to four digits and writes interface -1 as "*".
    EXPECT_EQ(UsbPortTable::FormatIds(UsbPortRule{0x19D2, 0x31, -1, UsbPortRole::Modem}), "19D2:0031:*");
}
