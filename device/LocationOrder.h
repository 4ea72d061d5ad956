#pragma once
#include <string>
#include <vector>

// The order an unbound line meets the cards in: locations compared as an operator reads
// them, runs of digits by their value, so that "1-1.2" comes before "1-1.10" and "sim-2"
// before "sim-10" (a plain text order would put the hub's tenth port before its second).
// A strict weak order; locations that differ only in leading zeros fall back to the
// text order, so no two different locations compare equal.
bool LocationBefore(const std::string& a, const std::string& b);

// The locations sorted by LocationBefore, each once.
std::vector<std::string> InLocationOrder(std::vector<std::string> locations);
