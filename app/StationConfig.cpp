/*
 * Loads, checks and edits the station's ini config through the IniFile held in file_. Load reads
 * the whole file (capped in size) and parses it into file_, and FindProblem then walks the parsed
 * lines in order and reports the first one not allowed. The general getters turn raw string values
 * into numbers, flags and lists, and any value that is missing or malformed gives the caller's
 * fallback. The station's own keys wrap those getters with defaults and bounds. Setters change
 * only file_; nothing reaches the disk until Save passes file_ and path_ to IniFile::Save.
 */
#include "app/StationConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "device/LineBinding.h"
#include "fleet/FleetSettings.h"
#include "platform/AtomicFile.h"
#include "platform/ErrnoText.h"

namespace {

// 4 << 20 is 4194304 bytes (4 MiB), the largest config accepted.
constexpr size_t kMaxConfigBytes = size_t(4) << 20;

// The sections a key may stand in.
constexpr const char* kKnownSections[] = {StationConfig::kSection, kLineBindingSection, kUsbPortSection,
                                          FleetSettings::kSection};

// Compares with IniFile::SameName, so a section matches by the same rule the rest of the file's
// names use.
bool KnownSection(const std::string& name) {
    return std::any_of(std::begin(kKnownSections), std::end(kKnownSections),
                       [&](const char* known) { return IniFile::SameName(name, known); });
}

// "line1".."line8", any case: the line index, or -1.
int LineBindingIndex(const std::string& key) {
    // The eight keys come from LineBindingKey(0..7), so a key matching LineBindingKey(2) gives
    // index 2.
    for (int line = 0; line < 8; ++line) {
        if (IniFile::SameName(key, LineBindingKey(line))) return line;
    }
    return -1;
}

// Used only to build FindProblem's duplicate key, so names that differ only in ASCII case collide.
std::string Lowered(std::string text) {
    // ASCII only, as the file's names compare.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Checked only for lines IniFile classed as Other: whitespace only, or ';' or '#' after leading
// whitespace, passes.
bool CommentOrBlank(const std::string& raw) {
    const size_t first = raw.find_first_not_of(" \t\r\n\f\v");
    return first == std::string::npos || raw[first] == ';' || raw[first] == '#';
}

// Trims only spaces and tabs, so " a , b " split on the comma gives "a" and "b"; an all-blank item
// gives "".
std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

const std::vector<std::string>& DefaultWebAddresses() {
    // The card's factory address and its web host name.
    static const std::vector<std::string> addresses = {"192.168.0.1", "m.home"};
    return addresses;
}

const std::vector<std::string>& DefaultDashboardProcesses() {
    static const std::vector<std::string> names = {"DashAgent.exe", "DashLaunch.exe"};
    return names;
}

}  // namespace

// file_ and problem_ are reset first, so a missing file leaves every key at its default with
// Broken() false.
bool StationConfig::Load() {
    file_ = IniFile();
    problem_.clear();
    if (!FileExists(path_)) return false;
    std::string text;
    int error = 0;
    // Asking for one byte more than the limit lets a file of exactly kMaxConfigBytes pass, while a
    // larger one shows up as text longer than the limit in the next check.
    if (!ReadWholeFile(path_, text, kMaxConfigBytes + 1, &error)) {
        problem_ = path_ + ": cannot be read: " + ErrnoText(error);
        return false;
    }
    if (text.size() > kMaxConfigBytes) {
        problem_ = path_ + ": larger than " + std::to_string(kMaxConfigBytes) + " bytes";
        return false;
    }
    // file_ keeps what parsed even when FindProblem then refuses it.
    file_.Parse(text);
    problem_ = FindProblem();
    return problem_.empty();
}

std::string StationConfig::FindProblem() const {
    const std::vector<IniFile::Line>& lines = file_.Lines();
    std::map<std::string, size_t> seen;  // section and key, lower case -> line number
    // Returns at the first problem, so only one is ever reported; lines are numbered i + 1,
    // counting from 1.
    for (size_t i = 0; i < lines.size(); ++i) {
        const IniFile::Line& line = lines[i];
        const std::string where = path_ + ":" + std::to_string(i + 1) + ": ";
        switch (line.kind) {
            case IniFile::Line::Kind::Section: continue;
            case IniFile::Line::Kind::Other:
                if (CommentOrBlank(line.raw)) continue;
                return where + "neither a [section], a key=value, a comment nor blank";
            case IniFile::Line::Kind::Entry: break;
        }
        if (line.section.empty()) return where + "key \"" + line.key + "\" before any [section]";
        if (!KnownSection(line.section))
            return where + "key \"" + line.key + "\" in unknown section [" + line.section + "]";
        // Only the first of two would count, and silently.
        const auto [first, added] = seen.emplace(Lowered(line.section) + "\n" + Lowered(line.key), i + 1);
        // A newline separates section and key, so section "ab" with key "c" cannot collide with
        // "a" with "bc". The stored value is the first occurrence's line, which the message names.
        if (!added)
            return where + "key \"" + line.key + "\" given again (first on line " + std::to_string(first->second) + ")";
        // Only line-binding values are checked here; values in the other sections are judged by
        // their getters.
        if (IniFile::SameName(line.section, kLineBindingSection)) {
            if (LineBindingIndex(line.key) < 0)
                return where + "line binding \"" + line.key + "\": the lines are line1 to line8";
            // An empty value leaves the line unbound.
            if (!line.value.empty() && !IsValidLocation(line.value))
                return where + "invalid location \"" + line.value + "\" for " + line.key +
                       " (letters, digits, '.', '-', '_', ':')";
        }
    }
    return {};
}

bool StationConfig::Load(const std::string& path) {
    path_ = path;
    return Load();
}

bool StationConfig::Save(int* osError) const {
    if (path_.empty()) {
        if (osError != nullptr) *osError = ENOENT;
        return false;
    }
    return file_.Save(path_, osError);
}

std::string StationConfig::GetString(const std::string& section, const std::string& key,
                                     const std::string& fallback) const {
    return file_.GetString(section, key, fallback);
}

// strtol skips leading whitespace, so " 7" gives 7, but "12x", overflow (errno set) or anything
// outside int32 gives the fallback.
int StationConfig::GetInt(const std::string& section, const std::string& key, int fallback) const {
    auto value = file_.Get(section, key);
    if (!value || value->empty()) return fallback;
    errno = 0;
    char* end = nullptr;
    long number = std::strtol(value->c_str(), &end, 10);
    if (end == value->c_str() || *end != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX) {
        return fallback;
    }
    return static_cast<int>(number);
}

// Case-insensitive: "Yes" gives true and "OFF" gives false. A missing key reads as "", which
// matches neither set, so it gives the fallback, as does "2".
bool StationConfig::GetBool(const std::string& section, const std::string& key, bool fallback) const {
    std::string value = file_.GetString(section, key, "");
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
    if (value == "1" || value == "true" || value == "yes" || value == "on") return true;
    if (value == "0" || value == "false" || value == "no" || value == "off") return false;
    return fallback;
}

// Empty items are kept: "a,,b" gives "a", "", "b", and "a, b," ends with an empty item.
std::vector<std::string> StationConfig::GetList(const std::string& section, const std::string& key,
                                                const std::vector<std::string>& fallback) const {
    auto value = file_.Get(section, key);
    if (!value) return fallback;
    std::vector<std::string> items;
    if (value->empty()) return items;
    size_t start = 0;
    for (;;) {
        size_t comma = value->find(',', start);
        items.push_back(Trim(value->substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

bool StationConfig::Has(const std::string& section, const std::string& key) const {
    return file_.Get(section, key).has_value();
}

void StationConfig::SetString(const std::string& section, const std::string& key, const std::string& value) {
    file_.Set(section, key, value);
}

void StationConfig::SetInt(const std::string& section, const std::string& key, int value) {
    file_.Set(section, key, std::to_string(value));
}

void StationConfig::SetBool(const std::string& section, const std::string& key, bool value) {
    file_.Set(section, key, value ? "1" : "0");
}

// Joined with ", ", which GetList trims away again; an item holding a comma comes back split.
void StationConfig::SetList(const std::string& section, const std::string& key,
                            const std::vector<std::string>& values) {
    std::string joined;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) joined += ", ";
        joined += values[i];
    }
    file_.Set(section, key, joined);
}

bool StationConfig::Remove(const std::string& section, const std::string& key) { return file_.Remove(section, key); }

std::vector<std::string> StationConfig::Keys(const std::string& section) const { return file_.Keys(section); }

// A longer password is cut to 99 characters, not refused.
std::string StationConfig::RecordPassword() const {
    std::string password = GetString(kSection, "recordPassword", "");
    if (password.empty()) return kDefaultRecordPassword;
    if (password.size() > kMaxRecordPasswordLength) password.resize(kMaxRecordPasswordLength);
    return password;
}

// "48291" or "48291a" gives the default 482915.
std::string StationConfig::SpcCode() const {
    std::string code = GetString(kSection, "spcCode", "");
    bool sixDigits =
        code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    return sixDigits ? code : std::string(kDefaultSpcCode);
}

// resize drops entries beyond four and pads with empty strings, so an empty value gives four empty
// entries.
std::vector<std::string> StationConfig::WebAddresses() const {
    std::vector<std::string> addresses = GetList(kSection, "webAddresses", DefaultWebAddresses());
    addresses.resize(kWebAddressCount);
    return addresses;
}

// Empty items are dropped: "a,,b" gives a and b. An empty value gives an empty list, not the
// default.
std::vector<std::string> StationConfig::DashboardProcesses() const {
    std::vector<std::string> names = GetList(kSection, "dashboardProcesses", DefaultDashboardProcesses());
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    return names;
}

// A missing or unparsable value gives 1; 12 becomes 8 and 0 becomes 1.
int StationConfig::VisibleLineCount() const { return std::clamp(GetInt(kSection, "visibleLines", 1), 1, 8); }

void StationConfig::SetRecordPassword(const std::string& password) { SetString(kSection, "recordPassword", password); }
void StationConfig::SetSpcCode(const std::string& code) { SetString(kSection, "spcCode", code); }
void StationConfig::SetWebAddresses(const std::vector<std::string>& addresses) {
    SetList(kSection, "webAddresses", addresses);
}
void StationConfig::SetDashboardProcesses(const std::vector<std::string>& names) {
    SetList(kSection, "dashboardProcesses", names);
}
// Clamped before storing, so a value written here always reads back unchanged.
void StationConfig::SetVisibleLineCount(int count) { SetInt(kSection, "visibleLines", std::clamp(count, 1, 8)); }
