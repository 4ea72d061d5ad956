// TXRDrvSetup: makes the kernel's USB serial drivers serve the station's cards. Loads
// the "option" driver (modprobe, started without a shell) and registers with it the
// ids of every attached card that the driver does not know yet, so the card's
// interfaces become ttyUSB ports. Needs administrator rights; says so when it lacks
// them.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "ToolCommon.h"

extern char** environ;

namespace {

bool LoadDriver() {
    for (const char* modprobe : {"/usr/sbin/modprobe", "/sbin/modprobe"}) {
        if (::access(modprobe, X_OK) != 0) continue;
        char arg0[] = "modprobe", arg1[] = "option";
        char* argv[] = {arg0, arg1, nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, modprobe, nullptr, nullptr, argv, environ) != 0) return false;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return false;
}

}  // namespace

int main() {
    const std::string sysRoot = tool::Env("MCDL_SYSFS_ROOT", "/sys");
    if (!LoadDriver())
        std::fprintf(stderr, "TXRDrvSetup: the option driver could not be loaded (administrator rights needed)\n");
    const std::string newId = sysRoot + "/bus/usb-serial/drivers/option1/new_id";
    std::vector<tool::UsbId> ids = tool::CardIds();
    std::vector<tool::UsbId> registered;
    for (const std::string& device : tool::DirectoryEntries(sysRoot + "/bus/usb/devices")) {
        unsigned vendor = 0, product = 0;
        std::string dir = sysRoot + "/bus/usb/devices/" + device;
        if (!tool::ReadHex(dir + "/idVendor", vendor) || !tool::ReadHex(dir + "/idProduct", product)) continue;
        tool::UsbId id{vendor, product};
        bool ours = false, done = false;
        for (const auto& x : ids) ours = ours || x == id;
        for (const auto& x : registered) done = done || x == id;
        if (!ours || done) continue;
        registered.push_back(id);
        int fd = ::open(newId.c_str(), O_WRONLY | O_CLOEXEC);
        char text[32];
        int length = std::snprintf(text, sizeof text, "%04x %04x\n", vendor, product);
        if (fd < 0 || ::write(fd, text, static_cast<size_t>(length)) != length) {
            // EEXIST: the driver serves these ids already.
            if (errno != EEXIST)
                std::fprintf(stderr, "TXRDrvSetup: cannot register %04x:%04x with the option driver: %s\n", vendor,
                             product, std::strerror(errno));
        } else {
            std::printf("TXRDrvSetup: %04x:%04x registered with the option driver\n", vendor, product);
        }
        if (fd >= 0) ::close(fd);
    }
    return 0;
}
