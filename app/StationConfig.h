#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/IniFile.h"

// The station config, MultiCDMADownLoad.ini in the program directory: the settings the
// station needs that the binary settings file has no room for. Every key has a default
// that holds while the key is missing, so the file may be absent or hold only what an
// operator changed. Keys of section [station]:
//
//   recordPassword   the record files' password                  default 9482
//   spcCode          service programming code, six digits         default 482915
//   webAddresses     the card's web addresses, up to four, comma separated
//                                                                 default 192.168.0.1, m.home
//   dashboardProcesses  programs ended at start-up, comma separated
//                                                                 default DashAgent.exe, DashLaunch.exe
//   visibleLines     line panels shown, 1 to 8                    default 1
//
// Other parts of the station add their own keys through the general getters and
// setters, in the sections known here: [station], [lineBindings] and [usbPorts]. The
// password and the code are secrets: nothing here logs or prints them, and callers
// keep it that way.
//
// A file that does not parse is refused as a whole, never read in part: a line that is
// neither a section, a key=value, a comment (";" or "#") nor blank, a key outside the
// known sections, a key given twice in a section, or a line binding other than
// line1..line8 = <location>. Problem() then says "FILE:LINE: what", and the station
// does not start on it (a binding silently dropped would let a line take another
// line's card).
class StationConfig {
public:
    static constexpr const char kFileName[] = "MultiCDMADownLoad.ini";
    static constexpr const char kSection[] = "station";

    static constexpr const char kDefaultRecordPassword[] = "9482";
    static constexpr const char kDefaultSpcCode[] = "482915";
    static constexpr int kWebAddressCount = 4;
    static constexpr size_t kMaxRecordPasswordLength = 99;

    StationConfig() = default;
    explicit StationConfig(std::string path) : path_(std::move(path)) {}
    static std::string PathIn(const std::string& programDir) { return programDir + "/" + kFileName; }

    // Reads the file; true when it was read. A missing file is no error: false, and
    // every key keeps its default. A file that cannot be read or does not parse gives
    // false with Broken() set and Problem() naming the file (and the line); the
    // content is then what parsed, for no one to use.
    bool Load();
    bool Load(const std::string& path);
    bool Broken() const { return !problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    // Writes the file atomically; false when it cannot be written.
    bool Save(int* osError = nullptr) const;
    const std::string& Path() const { return path_; }

    // General access.
    std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) const;
    int GetInt(const std::string& section, const std::string& key, int fallback) const;
    bool GetBool(const std::string& section, const std::string& key, bool fallback) const;
    std::vector<std::string> GetList(const std::string& section, const std::string& key,
                                     const std::vector<std::string>& fallback) const;
    bool Has(const std::string& section, const std::string& key) const;
    void SetString(const std::string& section, const std::string& key, const std::string& value);
    void SetInt(const std::string& section, const std::string& key, int value);
    void SetBool(const std::string& section, const std::string& key, bool value);
    void SetList(const std::string& section, const std::string& key, const std::vector<std::string>& values);
    bool Remove(const std::string& section, const std::string& key);
    std::vector<std::string> Keys(const std::string& section) const;

    // Lists are comma separated; a missing key gives the fallback, an empty value an
    // empty list.

    // The station's own keys; a missing key gives the default.
    std::string RecordPassword() const;             // at most 99 characters; empty gives the default
    std::string SpcCode() const;                    // six ASCII digits; anything else gives the default
    std::vector<std::string> WebAddresses() const;  // always four entries, empty ones last
    std::vector<std::string> DashboardProcesses() const;
    int VisibleLineCount() const;  // clamped to 1..8

    void SetRecordPassword(const std::string& password);
    void SetSpcCode(const std::string& code);
    void SetWebAddresses(const std::vector<std::string>& addresses);
    void SetDashboardProcesses(const std::vector<std::string>& names);
    void SetVisibleLineCount(int count);

private:
    // The first line of file_ that is not allowed, as "FILE:LINE: what"; empty when none.
    std::string FindProblem() const;

    std::string path_;
    IniFile file_;
    std::string problem_;
};
