#pragma once
#include <string>
#include <vector>

#include "device/PortDiscovery.h"

class StationConfig;
class Registry;

// What an operator chooses from when binding a line to its card: every card present,
// with the one that holds the line's DIAG port marked as the line's current card.
struct LineBindingChoice {
    std::vector<CardLocation> cards;
    int currentCard = -1;       // index into cards, -1 when no card holds the DIAG port
    std::string boundLocation;  // the line's binding now; empty when unbound
};

LineBindingChoice ListLineBindingChoice(Registry& registry, const StationConfig& config, int line, int diagPort);

// "COM5 (DIAG), COM6 (DATA)" of a card.
std::string DescribeCardPorts(const CardLocation& card);

// Binds the line to the location, or unbinds it when the location is empty, and saves
// the station config. False (osError set) when the file cannot be written, or when the
// location is not a plain location (osError 0).
bool SaveLineBinding(StationConfig& config, int line, const std::string& location, int* osError = nullptr);
