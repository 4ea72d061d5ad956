#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Whole-file helpers for files that must never be seen half written: the new content
// goes to a temporary file in the same directory, is flushed to disk and then renamed
// over the old file, so a reader or a crash finds either the old file or the new one.
// Each returns false on failure and, when osError is given, stores the errno there.

bool WriteFileAtomically(const std::string& path, std::string_view bytes, int* osError = nullptr);

// Copies `from` over `to` the same way; `to` keeps its old content when anything fails.
bool CopyFileAtomically(const std::string& from, const std::string& to, int* osError = nullptr);

// Reads at most maxBytes of a regular file into out (out is cleared first).
bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes = size_t(64) << 20,
                   int* osError = nullptr);

bool FileExists(const std::string& path);
