#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small INI (profile) file: "[section]" headers and "key=value" lines, as the Windows
// profile functions and Python's configparser read them. Section and key names compare
// without regard to ASCII case; values are trimmed of surrounding blanks. Comments
// (";" or "#") and lines of unknown form are kept as they stand when the file is
// written again, so a file edited by hand keeps its notes.
class IniFile {
public:
    // Replaces the content by the file's; false (and an empty content) when the file
    // is missing or unreadable.
    bool Load(const std::string& path);
    void Parse(std::string_view text);
    std::string Serialize() const;
    // Writes the whole file atomically (temporary file, then rename).
    bool Save(const std::string& path, int* osError = nullptr) const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // The profile-integer reading: leading decimal digits after optional blanks,
    // modulo 2^32; a missing key gives the fallback, text without digits gives 0.
    uint32_t GetUInt(std::string_view section, std::string_view key, uint32_t fallback) const;

    // Adds the key at the end of its section (the section at the end of the file) or
    // replaces its value. Line breaks in the value become blanks.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    bool Remove(std::string_view section, std::string_view key);

    bool HasSection(std::string_view section) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    static uint32_t ParseProfileUInt(std::string_view text);

    struct Line {
        enum class Kind { Other, Section, Entry } kind = Kind::Other;
        std::string raw;      // Other: the line as read
        std::string section;  // Section: its name; Entry: the section it belongs to
        std::string key;
        std::string value;
    };
    // The lines in order; right after Parse, line i is line i + 1 of the text (for
    // checks that name the line of a mistake).
    const std::vector<Line>& Lines() const { return lines_; }
    static bool SameName(std::string_view a, std::string_view b);

private:
    // Index of the entry line, or npos.
    size_t Find(std::string_view section, std::string_view key) const;

    std::vector<Line> lines_;
};
