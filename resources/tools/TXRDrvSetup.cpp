// TXRDrvSetup: makes the kernel's USB serial drivers serve the station's cards. Loads
// the "option" driver (modprobe, started without a shell) and registers with it the
// ids of every attached card that the driver does not know yet, so the card's
// interfaces become ttyUSB ports. Needs administrator rights: it says so only when it
// lacks them; as root a failed load is reported with what modprobe said or returned.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "ToolCommon.h"

extern char** environ;

namespace {

// Loads the driver with modprobe; empty when it loaded, else why not.
std::string LoadDriver() {
    for (const char* modprobe : {"/usr/sbin/modprobe", "/sbin/modprobe"}) {
        if (::access(modprobe, X_OK) != 0) continue;
        char arg0[] = "modprobe", arg1[] = "option";
        char* argv[] = {arg0, arg1, nullptr};
        pid_t pid = -1;
        if (int rc = posix_spawn(&pid, modprobe, nullptr, nullptr, argv, environ); rc != 0)
            return std::string("modprobe could not be started: ") + std::strerror(rc);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
        return WIFEXITED(status) ? "modprobe option ended with " + std::to_string(WEXITSTATUS(status))
                                 : std::string("modprobe option was ended by a signal");
    }
    return "no modprobe in /usr/sbin or /sbin";
}

}  // namespace

int main() {
    const std::string sysRoot = tool::Env("MCDL_SYSFS_ROOT", "/sys");
    const std::string driverDir = sysRoot + "/bus/usb-serial/drivers/option1";
    // A driver that is there already needs no loading (and no rights for it).
    if (::access(driverDir.c_str(), F_OK) != 0) {
        const std::string failure = LoadDriver();
        // Only a program without administrator rights is told that it needs them: as root
        // the cause is elsewhere (no such module, no modprobe in a container).
        if (!failure.empty() && ::geteuid() != 0)
            std::fprintf(stderr, "TXRDrvSetup: the option driver could not be loaded (administrator rights needed)\n");
        else if (!failure.empty())
            std::fprintf(stderr, "TXRDrvSetup: the option driver could not be loaded: %s\n", failure.c_str());
    }
    const std::string newId = driverDir + "/new_id";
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
