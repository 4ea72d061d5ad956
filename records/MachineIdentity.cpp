#include "records/MachineIdentity.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/AtomicFile.h"

namespace {

constexpr size_t kDisksAsked = 4;
constexpr size_t kIdentifyBytes = 512;

std::string TrimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string ReadSmallFile(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text, 4096);
    return TrimBlanks(text);
}

// Whole, fixed disks in the order the system numbers them (sda before sdb before sdaa).
// Partitions, loop and RAM devices have no "device" entry; CD-ROM drives (ATAPI, not
// asked) and removable media such as a card's memory slot are left out, so that a
// plugged-in card never changes the PC's identity.
std::vector<std::string> FixedDisks(const std::string& sysBlockDir) {
    std::vector<std::string> disks;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sysBlockDir, error)) {
        const std::string name = entry.path().filename().string();
        const std::string dir = entry.path().string();
        if (name.rfind("sr", 0) == 0) continue;
        if (!std::filesystem::exists(dir + "/device", error)) continue;
        if (ReadSmallFile(dir + "/removable") == "1") continue;
        disks.push_back(name);
    }
    std::sort(disks.begin(), disks.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return disks;
}

// IDENTIFY DEVICE through the SCSI-to-ATA translation (ATA PASS-THROUGH(16)); needs
// the right to send raw commands to the disk, which a desktop user normally lacks.
std::optional<std::string> IdentifyOverSgIo(const std::string& devicePath) {
    int fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<uint8_t, kIdentifyBytes> data{};
    std::array<uint8_t, 32> sense{};
    uint8_t cdb[16] = {};
    cdb[0] = 0x85;    // ATA PASS-THROUGH(16)
    cdb[1] = 4 << 1;  // PIO data-in
    cdb[2] = 0x0E;    // from the device, length in sectors, given by the sector count
    cdb[6] = 1;       // sector count
    cdb[8] = 1;       // sector number
    cdb[13] = 0xA0;   // device/head
    cdb[14] = 0xEC;   // IDENTIFY DEVICE
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.dxferp = data.data();
    io.dxfer_len = static_cast<unsigned>(data.size());
    io.sbp = sense.data();
    io.mx_sb_len = static_cast<unsigned char>(sense.size());
    io.timeout = 5000;
    bool answered = ::ioctl(fd, SG_IO, &io) == 0 && (io.info & SG_INFO_OK_MASK) == SG_INFO_OK && io.resid == 0;
    ::close(fd);
    if (!answered) return std::nullopt;
    if (std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
    return SerialFromIdentify(data.data());
}

// The serial that udev's ATA probe read from the same IDENTIFY data, for users
// without raw disk access. Only disks that udev identified as ATA count.
std::optional<std::string> SerialFromUdev(const DiskSources& sources, const std::string& disk) {
    const std::string numbers = ReadSmallFile(sources.sysBlockDir + "/" + disk + "/dev");
    if (numbers.empty()) return std::nullopt;
    std::string database;
    if (!ReadWholeFile(sources.udevDataDir + "/b" + numbers, database, 1 << 20)) return std::nullopt;
    bool ata = false;
    std::optional<std::string> serial;
    size_t start = 0;
    while (start < database.size()) {
        size_t end = database.find('\n', start);
        if (end == std::string::npos) end = database.size();
        const std::string line = database.substr(start, end - start);
        if (line == "E:ID_ATA=1") ata = true;
        if (line.rfind("E:ID_SERIAL_SHORT=", 0) == 0) serial = TrimBlanks(line.substr(18));
        start = end + 1;
    }
    if (!ata) return std::nullopt;
    return serial;
}

}  // namespace

std::string SerialFromIdentify(const uint8_t* identify) {
    std::string serial;
    for (size_t offset = 20; offset < 40; offset += 2) {
        serial += static_cast<char>(identify[offset + 1]);
        serial += static_cast<char>(identify[offset]);
    }
    size_t nul = serial.find('\0');
    if (nul != std::string::npos) serial.erase(nul);
    return TrimBlanks(serial);
}

MachineIdentity::MachineIdentity() : machineId_(Read(DiskSources()).MachineId()) {}

MachineIdentity MachineIdentity::Read(const DiskSources& sources) {
    std::vector<std::string> disks = FixedDisks(sources.sysBlockDir);
    if (disks.size() > kDisksAsked) disks.resize(kDisksAsked);
    std::string machineId;
    for (const std::string& disk : disks) {
        std::optional<std::string> serial = IdentifyOverSgIo(sources.devDir + "/" + disk);
        if (!serial) serial = SerialFromUdev(sources, disk);
        if (serial) machineId = *serial;  // a later (higher-numbered) disk wins
    }
    return MachineIdentity(machineId);
}
