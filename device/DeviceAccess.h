#pragma once
#include <string>
#include <vector>

#include "platform/Language.h"

// Linux device access: the station's udev rule gives the cards' ports to the
// operator's group and tells ModemManager to leave them alone.

// The directories udev reads rules from.
const std::vector<std::string>& UdevRuleDirectories();

// True when the station's rule file is in one of the directories.
bool UdevRuleInstalled(const std::vector<std::string>& ruleDirs = UdevRuleDirectories());

// The warning to show when ModemManager runs without the station's rule, in `language`;
// empty when ModemManager is not running or the rule is installed.
std::string ModemManagerWarning(const std::string& procRoot = "/proc",
                                const std::vector<std::string>& ruleDirs = UdevRuleDirectories(),
                                Language language = Language::English);

// ModemManagerWarning() the first time it is not empty in this process; empty at
// every other call, so the operator is warned once.
std::string TakeModemManagerWarningOnce(Language language = Language::English);
