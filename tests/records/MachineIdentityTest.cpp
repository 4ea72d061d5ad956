/*
 * Tests how a machine id is read from disk data. One test pulls a drive serial out of a 512-byte
 * identify block. The fixture tests build fake block devices under a temporary directory, each
 * with dev numbers, a removable flag and optionally a udev record, then call MachineIdentity::Read
 * on them and check which serial comes back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "records/MachineIdentity.h"
#include "tests/records/TestFiles.h"

namespace {

TEST(MachineIdentity, SerialFieldIsByteSwappedAndTrimmed) {
    // The serial occupies the 20 bytes from offset 20. The loop swaps each pair, so for i = 0 byte
    // 20 holds serial[1] and byte 21 holds serial[0].
    uint8_t identify[512] = {};
    // "  WD-WCAV12345678   " as the drive stores it: the two bytes of each word swapped.
    const char serial[] = "  WD-WCAV12345678    ";
    for (int i = 0; i < 20; i += 2) {
        identify[20 + i] = static_cast<uint8_t>(serial[i + 1]);
        identify[20 + i + 1] = static_cast<uint8_t>(serial[i]);
    }
    // The expected text shows both steps: the byte pairs are swapped back, then the leading and
    // trailing spaces are dropped.
    EXPECT_EQ(SerialFromIdentify(identify), "WD-WCAV12345678");
}

class DiskFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sources.sysBlockDir = dir / "sys/block";
        sources.devDir = dir / "dev";  // no device nodes: the udev record is the source
        sources.udevDataDir = dir / "udev";
        std::filesystem::create_directories(sources.udevDataDir);
    }

    void AddDisk(const std::string& name, const std::string& numbers, const std::string& udev, bool removable = false,
                 bool physical = true) {
        const std::string disk = sources.sysBlockDir + "/" + name;
        std::filesystem::create_directories(disk);
        // Only a disk with a device subdirectory counts as physical; loop0 below passes
        // physical=false and gets none.
        if (physical) std::filesystem::create_directories(disk + "/device");
        WriteFile(disk + "/dev", numbers + "\n");
        WriteFile(disk + "/removable", removable ? "1\n" : "0\n");
        // The udev record is named "b" plus the major:minor pair, for example b8:16 for sdb. An
        // empty udev string writes no record at all.
        if (!udev.empty()) WriteFile(sources.udevDataDir + "/b" + numbers, udev);
    }

    TempDir dir;
    DiskSources sources;
};

TEST_F(DiskFixture, HighestNumberedOfTheFirstFourAnsweringDisks) {
    AddDisk("sda", "8:0", "E:ID_ATA=1\nE:ID_SERIAL_SHORT=AAA\n");
    AddDisk("sdb", "8:16", "E:ID_ATA=1\nE:ID_SERIAL_SHORT= CCC \n");
    AddDisk("sdc", "8:32", "E:ID_BUS=usb\nE:ID_SERIAL_SHORT=USBSTICK\n");  // not ATA: does not answer
    AddDisk("sdd", "8:48", "");                                            // nothing known
    AddDisk("sde", "8:64", "E:ID_ATA=1\nE:ID_SERIAL_SHORT=FIFTH\n");       // not among the first four
    AddDisk("sdf", "8:80", "E:ID_ATA=1\nE:ID_SERIAL_SHORT=CARD\n", true);  // removable media
    AddDisk("sr0", "11:0", "E:ID_ATA=1\nE:ID_SERIAL_SHORT=CDROM\n");       // ATAPI
    AddDisk("loop0", "7:0", "E:ID_ATA=1\nE:ID_SERIAL_SHORT=LOOP\n", false, false);
    // Among sda to sdd only sda and sdb answer as ATA, and sdb is the higher, so its " CCC " comes
    // back trimmed to CCC.
    EXPECT_EQ(MachineIdentity::Read(sources).MachineId(), "CCC");
}

TEST_F(DiskFixture, NoAnsweringDiskGivesAnEmptyIdentity) {
    AddDisk("vda", "254:0", "");
    EXPECT_EQ(MachineIdentity::Read(sources).MachineId(), "");
    // A block directory that does not exist also yields an empty id rather than a failure.
    sources.sysBlockDir = dir / "nothing-here";
    EXPECT_EQ(MachineIdentity::Read(sources).MachineId(), "");
}

}  // namespace
