/*
 * Warns when ModemManager is running and the station's udev rule file is missing from every rule
 * directory, and hands that warning out once per process.
 */
#include "device/DeviceAccess.h"

#include <unistd.h>

#include <atomic>

#include "device/DeviceTexts.h"
#include "platform/ProcessList.h"

const std::vector<std::string>& UdevRuleDirectories() {
    static const std::vector<std::string> dirs = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                                  "/lib/udev/rules.d"};
    return dirs;
}

bool UdevRuleInstalled(const std::vector<std::string>& ruleDirs) {
    for (const auto& dir : ruleDirs) {
        if (::access((dir + "/" + device_text::kUdevRuleFileName).c_str(), F_OK) == 0) return true;
    }
    return false;
}

std::string ModemManagerWarning(const std::string& procRoot, const std::vector<std::string>& ruleDirs,
                                Language language) {
    if (FindProcessId("ModemManager", procRoot) < 0 || UdevRuleInstalled(ruleDirs)) return {};
    return device_text::kModemManagerWarning.In(language);
}

std::string TakeModemManagerWarningOnce(Language language) {
    static std::atomic<bool> warned{false};
    if (warned.load()) return {};
    std::string warning = ModemManagerWarning("/proc", UdevRuleDirectories(), language);
    // The check runs before the flag is taken, so a call that finds nothing to warn about leaves
    // the flag clear and a later call checks again; exchange lets only one of two racing callers
    // return the text.
    if (warning.empty() || warned.exchange(true)) return {};
    return warning;
}
