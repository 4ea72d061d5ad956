// CdromCmd: asks a data card that shows only its virtual CD-ROM to show its serial
// ports. Each USB CD-ROM drive that belongs to a card of the station's vendors gets
// the eject command; the card's firmware answers it by re-enumerating with its modem
// and diagnostic interfaces. Drives of other vendors are left alone.
#include <linux/cdrom.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "ToolCommon.h"

namespace {

// The USB device above a block device: the first ancestor with an idVendor.
bool UsbVendorOf(const std::string& sysRoot, const std::string& block, unsigned& vendor) {
    char resolved[PATH_MAX];
    if (::realpath((sysRoot + "/class/block/" + block + "/device").c_str(), resolved) == nullptr) return false;
    std::string dir = resolved;
    for (int level = 0; level < 10 && dir.size() > sysRoot.size(); ++level) {
        if (tool::ReadHex(dir + "/idVendor", vendor)) return true;
        dir = dir.substr(0, dir.rfind('/'));
    }
    return false;
}

}  // namespace

int main() {
    const std::string sysRoot = tool::Env("MCDL_SYSFS_ROOT", "/sys");
    const std::string devDir = tool::Env("MCDL_DEV_DIR", "/dev");
    std::vector<tool::UsbId> ids = tool::CardIds();
    int ejected = 0;
    for (const std::string& block : tool::DirectoryEntries(sysRoot + "/class/block")) {
        if (block.compare(0, 2, "sr") != 0) continue;
        unsigned vendor = 0;
        if (!UsbVendorOf(sysRoot, block, vendor)) continue;
        bool ours = false;
        for (const auto& id : ids) ours = ours || id.first == vendor;
        if (!ours) continue;
        std::string node = devDir + "/" + block;
        int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "CdromCmd: cannot open %s: %s\n", node.c_str(), std::strerror(errno));
            continue;
        }
        ::ioctl(fd, CDROM_LOCKDOOR, 0);
        if (::ioctl(fd, CDROMEJECT) == 0) {
            std::printf("CdromCmd: %s ejected\n", node.c_str());
            ++ejected;
        } else {
            std::fprintf(stderr, "CdromCmd: %s refused the eject command: %s\n", node.c_str(), std::strerror(errno));
        }
        ::close(fd);
    }
    if (ejected == 0) std::printf("CdromCmd: no card CD-ROM found\n");
    return 0;
}
