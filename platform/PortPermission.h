#pragma once
#include <string>

// The message for a port that cannot be opened for lack of permission: it names the
// port, the device node behind it and the group that owns the node, and tells the
// operator how to get access (the group, and the station's udev rule that hands the
// cards' ports to it).
std::string PortPermissionMessage(const std::string& path);
