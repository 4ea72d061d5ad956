#pragma once
#include <cstdint>
#include <span>
#include <string>

// An item's 128 data bytes as text for the action log: "All_Zero" when every byte is
// 0; otherwise the bytes from the first up to the last non-zero one, each "%.2X "
// (two upper-case hex digits and a blank), with a line feed after every sixteenth
// byte unless that byte is the last one written.
std::string NvDataText(std::span<const uint8_t, 128> data);
