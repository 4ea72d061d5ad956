// The ModemManager check: a warning only while ModemManager runs without the
// station's udev rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RegistryFixture.h"
#include "device/DeviceAccess.h"

// A fake proc tree holds process 812 named ModemManager.
TEST(DeviceAccess, WarnsWhenModemManagerRunsWithoutTheRule) {
    TempDir dir;
    const std::string proc = dir / "proc", rules = dir / "rules";
    std::filesystem::create_directories(proc + "/812");
    std::filesystem::create_directories(rules);
    std::ofstream(proc + "/812/comm") << "ModemManager\n";
    std::string warning = ModemManagerWarning(proc, {rules});
    // The warning names the missing rule file.
    EXPECT_NE(warning.find("70-multicdmadownload.rules"), std::string::npos) << warning;
    std::ofstream(rules + "/70-multicdmadownload.rules") << "";
    // Once the rule file exists, or once the process is gone, there is no warning.
    EXPECT_EQ(ModemManagerWarning(proc, {rules}), "");
    std::filesystem::remove_all(proc + "/812");
    std::filesystem::remove(rules + "/70-multicdmadownload.rules");
    EXPECT_EQ(ModemManagerWarning(proc, {rules}), "");
}
