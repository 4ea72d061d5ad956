/*
 * Reads and writes the settings file as one fixed-size binary image: a language flag at the start,
 * one fixed-layout record per line, and two option flags at their own offsets, all numbers
 * little-endian 32-bit. The field tables map each record offset to a LineSettings member, and
 * serializing, checking and parsing all walk the same tables, so the three stay in step.
 * LoadSettingsFile checks the whole image with SettingsImageProblem before ParseSettings copies it
 * into the settings. SaveSettingsFile writes the image from SerializeSettings through an atomic
 * file write.
 */
#include "app/SettingsFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/ByteOrder.h"
#include "platform/TextFormat.h"

namespace {

// Each text field is a NUL-ended buffer of size bytes, starting at offset within a line's record.
struct TextField {
    size_t offset;
    size_t size;
    std::string LineSettings::*member;
};

struct IntField {
    size_t offset;
    int32_t LineSettings::*member;
};

constexpr TextField kTextFields[] = {
    {0x0000, 516, &LineSettings::firmwareDir},
    {0x0204, 516, &LineSettings::releaseLoaderPath},
    {0x0408, 1536, &LineSettings::partitionImagePath},
    {0x0A08, 256, &LineSettings::amssImagePath},
    {0x0B08, 256, &LineSettings::dblImagePath},
    {0x0C08, 256, &LineSettings::fsblImagePath},
    {0x0D08, 256, &LineSettings::osblImagePath},
    {0x0E08, 256, &LineSettings::dsp1ImagePath},
    {0x0F08, 516, &LineSettings::dsp2ImagePath},
    {0x110C, 260, &LineSettings::cefsAppsImagePath},
    {0x1210, 260, &LineSettings::efsImagePath},
    {0x1314, 256, &LineSettings::efsFileDir},
    {0x1414, 256, &LineSettings::nvDir},
    {0x1514, 260, &LineSettings::customLoaderPath},
    {0x1618, 260, &LineSettings::bootFilePath},
    {0x171C, 260, &LineSettings::defaultLoaderPath},
    {0x1820, 260, &LineSettings::nvBackupPath},
    {0x1930, 772, &LineSettings::defaultNvPath},
};

// The three numbers sit inside the record; each also has an entry in kNumberRanges, which RangeOf
// looks up.
constexpr IntField kIntFields[] = {
    {0x1924, &LineSettings::diagPort},
    {0x1928, &LineSettings::dataPort},
    {0x192C, &LineSettings::baudRate},
};

// The range a number field of a valid file holds, and the value written for one out
// of it.
struct NumberRange {
    int32_t LineSettings::*member;
    const char* name;
    int32_t max;
    int32_t replacement;
};

constexpr NumberRange kNumberRanges[] = {
    {&LineSettings::diagPort, "DIAG port", kMaxStoredPort, 0},
    {&LineSettings::dataPort, "DATA port", kMaxStoredPort, 0},
    {&LineSettings::baudRate, "baud rate", kMaxStoredBaudRate, 115200},
};

// Every member of kIntFields is listed in kNumberRanges, so this file's callers never reach the
// fallback to the first entry.
const NumberRange& RangeOf(int32_t LineSettings::*member) {
    for (const NumberRange& range : kNumberRanges) {
        if (range.member == member) return range;
    }
    return kNumberRanges[0];
}

bool InRange(int32_t value, const NumberRange& range) { return value >= 0 && value <= range.max; }

// The names tried for a damaged file are .bad, then .bad.1 up to .bad.999.
constexpr int kMaxDamagedCopies = 1000;

// A text in its buffer: as many bytes as fit before the NUL, cut so that no UTF-8
// character is split; the rest of the buffer is zero.
void PutText(uint8_t* buffer, size_t size, const std::string& text) {
    std::memset(buffer, 0, size);
    // One byte is kept for the NUL. Example: size 5 and "abcé" (bytes 61 62 63 C3 A9) give length
    // 4; text[4] is a continuation byte, so length drops to 3 and "abc" is stored.
    size_t length = std::min(text.size(), size - 1);
    if (length < text.size()) {
        while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
}

std::string GetText(const uint8_t* buffer, size_t size) {
    const void* nul = std::memchr(buffer, 0, size);
    size_t length = nul == nullptr ? size : static_cast<size_t>(static_cast<const uint8_t*>(nul) - buffer);
    return std::string(reinterpret_cast<const char*>(buffer), length);
}

// The bytes of the data that fall into [offset, offset + size), laid over the field's
// current bytes; false when the data does not reach the field at all.
bool Overlay(const uint8_t* data, size_t dataSize, size_t offset, size_t size, uint8_t* field) {
    if (offset >= dataSize) return false;
    size_t reached = std::min(size, dataSize - offset);
    std::memcpy(field, data + offset, reached);
    return true;
}

void ReadInt(const uint8_t* data, size_t dataSize, size_t offset, int32_t& value) {
    uint8_t bytes[4];
    // The current value is written first, so a field cut off by the end of the data keeps its old
    // high bytes and takes the file's low ones.
    PutLe32(bytes, static_cast<uint32_t>(value));
    if (Overlay(data, dataSize, offset, sizeof bytes, bytes)) value = static_cast<int32_t>(GetLe32(bytes));
}

void ReadText(const uint8_t* data, size_t dataSize, size_t offset, size_t size, std::string& value) {
    // A field starting past the data keeps its value, and a whole field replaces it; a cut-off
    // field is laid over the old text's bytes and read up to the first NUL.
    if (offset >= dataSize) return;
    if (dataSize - offset >= size) {
        value = GetText(data + offset, size);
        return;
    }
    std::vector<uint8_t> field(size);
    PutText(field.data(), size, value);
    Overlay(data, dataSize, offset, size, field.data());
    value = GetText(field.data(), size);
}

}  // namespace

StoredSettings DefaultStoredSettings() {
    StoredSettings settings;
    // Only the first line gets a DIAG port by default; the other lines keep the LineSettings
    // defaults.
    settings.lines[0].diagPort = 1;
    return settings;
}

std::vector<uint8_t> SerializeSettings(const StoredSettings& settings) {
    // The image starts zero-filled, so gaps between fields and the bytes after each text's NUL are
    // 0.
    std::vector<uint8_t> image(kSettingsFileSize, 0);
    PutLe32(&image[0], settings.language == Language::Chinese ? 1u : 0u);
    for (size_t line = 0; line < settings.lines.size(); ++line) {
        uint8_t* record = &image[kLineSettingsOffset + line * kLineSettingsSize];
        const LineSettings& values = settings.lines[line];
        for (const TextField& field : kTextFields) PutText(record + field.offset, field.size, values.*field.member);
        for (const IntField& field : kIntFields) {
            const NumberRange& range = RangeOf(field.member);
            const int32_t value = values.*field.member;
            // Out-of-range numbers are written as their replacement (0 for the ports, 115200 for
            // the baud rate), so the written numbers, like the NUL-ended texts, pass
            // SettingsImageProblem's checks.
            PutLe32(record + field.offset, static_cast<uint32_t>(InRange(value, range) ? value : range.replacement));
        }
    }
    PutLe32(&image[kUseReleaseLoaderOffset], settings.useReleaseLoader != 0 ? 1u : 0u);
    PutLe32(&image[kActionLogSwitchOffset], settings.actionLogSwitch != 0 ? 1u : 0u);
    return image;
}

std::string SettingsImageProblem(const uint8_t* data, size_t size) {
    // Checks run in order and the first failure becomes the message: the size, then the three
    // flags, then each line's texts and numbers. A file of the wrong length is therefore reported
    // by its size alone.
    if (size != kSettingsFileSize) return StringPrintf("%zu bytes, not %zu", size, kSettingsFileSize);
    auto flag = [data](size_t offset, const char* name) -> std::string {
        const uint32_t value = GetLe32(data + offset);
        return value <= 1 ? std::string() : StringPrintf("%s %u, not 0 or 1", name, value);
    };
    if (std::string problem = flag(0, "language"); !problem.empty()) return problem;
    if (std::string problem = flag(kUseReleaseLoaderOffset, "release loader switch"); !problem.empty()) return problem;
    if (std::string problem = flag(kActionLogSwitchOffset, "action log switch"); !problem.empty()) return problem;
    for (size_t line = 0; line < kLineCount; ++line) {
        const uint8_t* record = data + kLineSettingsOffset + line * kLineSettingsSize;
        for (const TextField& field : kTextFields) {
            if (std::memchr(record + field.offset, 0, field.size) == nullptr)
                return StringPrintf("line %zu: the text at offset 0x%04zX has no end", line + 1, field.offset);
        }
        for (const IntField& field : kIntFields) {
            const NumberRange& range = RangeOf(field.member);
            const auto value = static_cast<int32_t>(GetLe32(record + field.offset));
            if (!InRange(value, range))
                return StringPrintf("line %zu: %s %d out of range 0 to %d", line + 1, range.name, value, range.max);
        }
    }
    return {};
}

void ParseSettings(const uint8_t* data, size_t size, StoredSettings& settings) {
    // Bytes past the image size are ignored; shorter data fills only the fields it reaches, and
    // the rest of settings stays as it was passed in.
    size = std::min(size, kSettingsFileSize);
    int32_t language = settings.language == Language::Chinese ? 1 : 0;
    ReadInt(data, size, 0, language);
    settings.language = language != 0 ? Language::Chinese : Language::English;
    for (size_t line = 0; line < settings.lines.size(); ++line) {
        const size_t base = kLineSettingsOffset + line * kLineSettingsSize;
        if (base >= size) break;
        LineSettings& values = settings.lines[line];
        for (const TextField& field : kTextFields)
            ReadText(data, size, base + field.offset, field.size, values.*field.member);
        for (const IntField& field : kIntFields) ReadInt(data, size, base + field.offset, values.*field.member);
    }
    ReadInt(data, size, kUseReleaseLoaderOffset, settings.useReleaseLoader);
    ReadInt(data, size, kActionLogSwitchOffset, settings.actionLogSwitch);
}

size_t TextFieldCapacity(std::string LineSettings::*member) {
    for (const TextField& field : kTextFields) {
        if (field.member == member) return field.size;
    }
    return 0;
}

SettingsLoadResult LoadSettingsFile(const std::string& path, StoredSettings& settings, int* osError,
                                    std::string* problem) {
    if (!FileExists(path)) return SettingsLoadResult::Missing;
    std::string content;
    // One byte more than a valid file holds tells a longer file from a valid one.
    if (!ReadWholeFile(path, content, kSettingsFileSize + 1, osError)) return SettingsLoadResult::Unreadable;
    const auto* data = reinterpret_cast<const uint8_t*>(content.data());
    std::string found = SettingsImageProblem(data, content.size());
    if (!found.empty()) {
        if (problem != nullptr) *problem = std::move(found);
        return SettingsLoadResult::Damaged;
    }
    // Only a checked image reaches the parse; on any other result, settings is left as the caller
    // filled it.
    ParseSettings(data, content.size(), settings);
    return SettingsLoadResult::Loaded;
}

Language SettingsFileLanguage(const std::string& path) {
    StoredSettings settings;
    // Returns English whenever the file is missing, unreadable or damaged.
    return LoadSettingsFile(path, settings) == SettingsLoadResult::Loaded ? settings.language : Language::English;
}

std::string SetAsideDamagedFile(const std::string& path, int* osError) {
    int error = 0;
    for (int copy = 0; copy < kMaxDamagedCopies; ++copy) {
        // The first try is path.bad, then path.bad.1, path.bad.2 and so on.
        std::string target = path + ".bad" + (copy == 0 ? std::string() : "." + std::to_string(copy));
        // A rename that never replaces: an earlier damaged file keeps its name.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        error = errno;
        // EINVAL or ENOSYS means the file system or the kernel does not support RENAME_NOREPLACE.
        if (error == EINVAL || error == ENOSYS) {
            // A file system without that rename: a new link fails on a taken name too.
            if (::link(path.c_str(), target.c_str()) == 0) {
                // If the original cannot be removed, the new link is removed again and the search
                // stops with that error.
                if (::unlink(path.c_str()) == 0) return target;
                error = errno;
                ::unlink(target.c_str());
                break;
            }
            error = errno;
        }
        // Only a taken name moves on to the next number; any other error ends the search, and
        // osError receives the last error.
        if (error != EEXIST) break;
    }
    if (osError != nullptr) *osError = error;
    return {};
}

bool SaveSettingsFile(const std::string& path, const StoredSettings& settings, int* osError) {
    std::vector<uint8_t> image = SerializeSettings(settings);
    return WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                               osError);
}

// Adds a separator only when one is missing: ("/nv", 2) and ("/nv/", 2) both give
// /nv/Channel2.nvm, and an empty nvDir gives Channel2.nvm.
std::string NvBackupPathFor(const std::string& nvDir, int lineNumber) {
    std::string path = nvDir;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "Channel" + std::to_string(lineNumber) + ".nvm";
}
