#include "platform/PortPermission.h"

#include <grp.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

std::string PortPermissionMessage(const std::string& path) {
    std::string node = path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) node = resolved;
    std::string groupName;
    struct stat info {};
    if (::stat(node.c_str(), &info) == 0) {
        if (const struct group* g = ::getgrgid(info.st_gid)) groupName = g->gr_name;
        if (groupName.empty()) groupName = std::to_string(info.st_gid);
    }
    std::string text = "no permission to open " + path;
    if (node != path) text += " (" + node + ")";
    if (!groupName.empty()) {
        text += ": the device belongs to group " + groupName + "; add your user to it (\"sudo usermod -aG " +
                groupName + " $USER\") and log in again";
    } else {
        text += ": add your user to the group that owns the card's ports and log in again";
    }
    return text + ". The station's udev rule 70-multicdmadownload.rules gives the cards' ports to group dialout.";
}
