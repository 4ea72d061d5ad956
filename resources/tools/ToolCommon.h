#pragma once
// Shared by the two tool programs the station writes and starts when a card's ports do
// not show up. They take no arguments: the station hands them its card ids in
// MCDL_USB_IDS ("VVVV:PPPP,..."); MCDL_SYSFS_ROOT and MCDL_DEV_DIR move them onto a
// test tree.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tool {

using UsbId = std::pair<unsigned, unsigned>;

inline std::string Env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Qualcomm's MSM device, then what the station passes.
inline std::vector<UsbId> CardIds() {
    std::vector<UsbId> ids = {{0x05C6, 0x6000}};
    std::string list = Env("MCDL_USB_IDS", "");
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        unsigned vendor = 0, product = 0;
        char extra = 0;
        if (std::sscanf(item.c_str(), " %4x:%4x %c", &vendor, &product, &extra) == 2) ids.emplace_back(vendor, product);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ids;
}

inline bool ReadHex(const std::string& path, unsigned& value) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[16] = {};
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    char* end = nullptr;
    value = static_cast<unsigned>(std::strtoul(text, &end, 16));
    return n > 0 && end != text;
}

inline std::vector<std::string> DirectoryEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        }
        ::closedir(d);
    }
    return names;
}

}  // namespace tool
