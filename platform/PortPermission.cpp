/*
 * Builds the operator's message for a port that cannot be opened. It resolves a link to the device
 * node and looks up the node's owning group by id. It shapes the advice around that group, or
 * gives general advice when the node cannot be examined.
 */
#include "platform/PortPermission.h"

#include <grp.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

std::string PortPermissionMessage(const std::string& path) {
    std::string node = path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) node = resolved;
    std::string groupName;
    struct stat info {};
    if (::stat(node.c_str(), &info) == 0) {
        // getgrgid_r: line threads may ask at the same time.
        struct group entry {};
        struct group* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
            groupName = found->gr_name;
        // A gid with no group entry is shown as its number.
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
