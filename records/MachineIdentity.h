#pragma once
#include <cstdint>
#include <string>
#include <utility>

// Where the disks of this PC are looked for; tests point these at a fixture tree.
struct DiskSources {
    std::string sysBlockDir = "/sys/block";
    std::string devDir = "/dev";
    std::string udevDataDir = "/run/udev/data";
};

// The PC's identity for record lines and export file names: the trimmed ATA serial
// number of the highest-numbered of the first four disks that answer, empty when none
// does. Read once when the object is made.
class MachineIdentity {
public:
    // Reads this machine's disks.
    MachineIdentity();
    explicit MachineIdentity(std::string machineId) : machineId_(std::move(machineId)) {}

    static MachineIdentity Read(const DiskSources& sources);

    const std::string& MachineId() const { return machineId_; }

private:
    std::string machineId_;
};

// The serial number field of 512 bytes of ATA IDENTIFY DEVICE data (bytes 20 to 39,
// the two bytes of each 16-bit word swapped), trimmed of surrounding blanks.
std::string SerialFromIdentify(const uint8_t* identify);
