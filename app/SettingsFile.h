#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "job/LineSettings.h"
#include "platform/Language.h"

// The settings file "WCDMA_DL_Setting.cfg" in the program directory: a fixed
// little-endian image of 57772 bytes, no header, no checksum.
//
//   0      4         language: 0 English, anything else Chinese (Chinese is written as 1)
//   4      8 x 7220  the LineSettings of lines 1 to 8
//   57764  4         useReleaseLoader
//   57768  4         action log switch
//
// Texts are NUL-terminated in fixed buffers; a text that fills its buffer without a NUL
// ends at the buffer's end. Every field is read and written at its own offset.
//
// A file is loaded only when it could have been written by the station: exactly 57772
// bytes, the language and the two switches 0 or 1, every text NUL-terminated in its
// buffer, ports 0 to 255, the baud rate 0 to 4000000. Anything else is damage (random
// bytes would otherwise switch every text to Chinese and fill the paths with noise).

inline constexpr const char kSettingsFileName[] = "WCDMA_DL_Setting.cfg";
inline constexpr size_t kSettingsFileSize = 57772;
inline constexpr size_t kLineSettingsSize = 7220;
inline constexpr size_t kLineSettingsOffset = 4;
inline constexpr size_t kUseReleaseLoaderOffset = 57764;
inline constexpr size_t kActionLogSwitchOffset = 57768;

struct StoredSettings {
    Language language = Language::English;
    std::array<LineSettings, kLineCount> lines;
    int32_t useReleaseLoader = 1;
    int32_t actionLogSwitch = 1;

    bool operator==(const StoredSettings&) const = default;
};

// A new document's settings: everything empty or 0, line 1 on DIAG port 1, every line
// at 115200 baud, English, release loader and action log on.
StoredSettings DefaultStoredSettings();

inline constexpr int32_t kMaxStoredPort = 255;
inline constexpr int32_t kMaxStoredBaudRate = 4000000;

// The 57772-byte image. Always a valid one: the language and switches are written as
// 0 or 1, a port or baud rate out of range as 0 or 115200.
std::vector<uint8_t> SerializeSettings(const StoredSettings& settings);

// Why the data is no settings file the station would write ("57000 bytes, not 57772",
// "line 3: DIAG port 4096 out of range", ...); empty when it is one.
std::string SettingsImageProblem(const uint8_t* data, size_t size);

// Reads an image of any length over `settings`: fields beyond the end keep the values
// they had, a field the data ends in takes the bytes it reaches (as reading the image
// over memory would). Nothing past `size` is read.
void ParseSettings(const uint8_t* data, size_t size, StoredSettings& settings);

// The buffer size of a text field of LineSettings (room for size - 1 bytes and a NUL);
// 0 for a member that is no text field.
size_t TextFieldCapacity(std::string LineSettings::*member);

enum class SettingsLoadResult { Loaded, Missing, Unreadable, Damaged };
// Reads a valid file over `settings`; osError is set for Unreadable, problem (see
// SettingsImageProblem) for Damaged. Only Loaded changes `settings`.
SettingsLoadResult LoadSettingsFile(const std::string& path, StoredSettings& settings, int* osError = nullptr,
                                    std::string* problem = nullptr);
// The language of a valid settings file; English when it is missing or damaged. For the
// messages shown before the document is made.
Language SettingsFileLanguage(const std::string& path);
// Moves a damaged file out of the way, beside it: "<path>.bad", or "<path>.bad.1",
// ".bad.2" ... when that name is taken, so an earlier damaged file is never replaced.
// Returns the new name; empty (osError set) when the file could not be moved.
std::string SetAsideDamagedFile(const std::string& path, int* osError = nullptr);
// Writes the image atomically (temporary file, then rename).
bool SaveSettingsFile(const std::string& path, const StoredSettings& settings, int* osError = nullptr);

// "<nvDir>/Channel<n>.nvm": a separator only when nvDir does not end with one (an
// empty nvDir gives the bare file name). lineNumber counts from 1.
std::string NvBackupPathFor(const std::string& nvDir, int lineNumber);
