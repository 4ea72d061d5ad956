/*
 * Builds what an operator picks from when binding a line to a card. It lists the cards from the
 * registry, reads the line's stored binding from the station config, and marks a current card,
 * first by the line's DIAG port and then by the stored location. SaveLineBinding writes the
 * binding, or removes it, and saves the config.
 */
#include "app/LineBindingChoice.h"

#include "app/StationConfig.h"
#include "device/LineBinding.h"

LineBindingChoice ListLineBindingChoice(Registry& registry, const StationConfig& config, int line, int diagPort) {
    LineBindingChoice choice;
    choice.cards = ListCardLocations(registry);
    choice.boundLocation = config.GetString(kLineBindingSection, LineBindingKey(line), "");
    // The DIAG port wins: only a port flagged serialFamily and equal to a nonzero diagPort
    // matches. The loop condition stops at the first match, so when two cards list the port, the
    // earlier index is chosen.
    for (size_t i = 0; i < choice.cards.size() && choice.currentCard < 0; ++i) {
        for (const CardPortEntry& port : choice.cards[i].ports) {
            if (port.serialFamily && diagPort != 0 && port.port == diagPort) {
                choice.currentCard = static_cast<int>(i);
                break;
            }
        }
    }
    // A line without a DIAG port yet: its bound card, when that one is present.
    for (size_t i = 0; i < choice.cards.size() && choice.currentCard < 0; ++i) {
        if (!choice.boundLocation.empty() && choice.cards[i].location == choice.boundLocation)
            choice.currentCard = static_cast<int>(i);
    }
    return choice;
}

std::string DescribeCardPorts(const CardLocation& card) {
    std::string text;
    for (const CardPortEntry& port : card.ports) {
        // Port 0 entries are left out of the text, so a card whose ports are all 0 gives an empty
        // string.
        if (port.port == 0) continue;
        if (!text.empty()) text += ", ";
        text += "COM" + std::to_string(port.port) + (port.serialFamily ? " (DIAG)" : " (DATA)");
    }
    return text;
}

bool SaveLineBinding(StationConfig& config, int line, const std::string& location, int* osError) {
    if (osError != nullptr) *osError = 0;
    // A nonempty location that fails IsValidLocation returns false before the config is touched,
    // with osError still 0.
    if (!location.empty() && !IsValidLocation(location)) return false;
    if (location.empty()) {
        config.Remove(kLineBindingSection, LineBindingKey(line));
    } else {
        config.SetString(kLineBindingSection, LineBindingKey(line), location);
    }
    return config.Save(osError);
}
