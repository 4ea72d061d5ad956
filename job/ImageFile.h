#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reading the release's files. A path that is not a regular file (a directory, a
// device) counts as a file that cannot be opened.

// The length of the file, or nothing when it cannot be opened for reading.
std::optional<uint64_t> ImageFileLength(const std::string& path);
// The whole file; false when it cannot be opened or read.
bool ReadImageFile(const std::string& path, std::vector<uint8_t>& bytes);
