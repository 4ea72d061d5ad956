/*
 * Names the station after the host name, or "station" when there is none.
 */
#include "fleet/FleetSettings.h"

#include <unistd.h>

#include <array>

std::string DefaultFleetStation() {
    std::array<char, 256> name{};
    // A size of one less on a zeroed array keeps a NUL at the end even for a cut-off name.
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "station";
    return name.data();
}
