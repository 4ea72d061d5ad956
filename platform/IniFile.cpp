/*
 * Holds an INI file as a vector of parsed lines in file order, so Serialize writes back sections,
 * entries and untouched comment or unknown lines in place. Each entry line stores the name of the
 * section it sits under. Lookups therefore scan the vector linearly with a case-insensitive match
 * and keep no index. Load reads through a size-capped whole-file read, and Save writes through an
 * atomic replace.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"

namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);
// 4 MiB (4 << 20 bytes), the size limit passed to ReadWholeFile.
constexpr size_t kMaxIniBytes = size_t(4) << 20;

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    // Example: "  a b\r\n" trims to "a b"; a text of only blanks gives an empty view.
    return text.substr(first, last - first + 1);
}

std::string OneLine(std::string_view text) {
    std::string out(Trim(text));
    for (char& c : out) {
        // Keeps a key or value on one line, so a later Parse reads it back as one entry instead of
        // splitting it.
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

}  // namespace

bool IniFile::SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII letters fold; bytes above 127 must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IniFile::Load(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text, kMaxIniBytes)) {
        // Clearing on failure keeps a failed Load from leaving the previous file's lines behind.
        lines_.clear();
        return false;
    }
    Parse(text);
    return true;
}

void IniFile::Parse(std::string_view text) {
    lines_.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 byte-order mark
    std::string current;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // A last line without a newline is still read, and a trailing newline adds no empty line
        // after it.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        Line line;
        std::string_view body = Trim(raw);
        // The last ']' closes the name, so "[a]b]" names section "a]b", and "[a] x" names "a" and
        // loses " x" when written back.
        size_t close = body.rfind(']');
        size_t equals = body.find('=');
        // Headers are tested before entries, so "[a=b]" is a section. "[]" gives an empty name,
        // and "[x" without ']' is kept as it stands.
        if (!body.empty() && body.front() == '[' && close != std::string_view::npos && close > 0) {
            line.kind = Line::Kind::Section;
            line.section = std::string(Trim(body.substr(1, close - 1)));
            current = line.section;
        } else if (!body.empty() && body.front() != ';' && body.front() != '#' && equals != std::string_view::npos &&
                   equals > 0) {
            line.kind = Line::Kind::Entry;
            // Entries above any header belong to the empty section name.
            line.section = current;
            line.key = std::string(Trim(body.substr(0, equals)));
            line.value = std::string(Trim(body.substr(equals + 1)));
        } else {
            // Raw keeps the line's indentation; only a trailing CR was removed.
            line.raw = std::string(raw);
        }
        lines_.push_back(std::move(line));
    }
}

std::string IniFile::Serialize() const {
    std::string out;
    for (const Line& line : lines_) {
        switch (line.kind) {
            // Sections and entries are rebuilt from their trimmed parts, so blanks around '=' and
            // inside brackets disappear. Each line ends with a bare newline, so CRLF input comes
            // back as LF.
            case Line::Kind::Section: out += "[" + line.section + "]"; break;
            case Line::Kind::Entry: out += line.key + "=" + line.value; break;
            case Line::Kind::Other: out += line.raw; break;
        }
        out += "\n";
    }
    return out;
}

bool IniFile::Save(const std::string& path, int* osError) const {
    return WriteFileAtomically(path, Serialize(), osError);
}

size_t IniFile::Find(std::string_view section, std::string_view key) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        // The first match wins; when a section header repeats, entries under all its copies are
        // searched together.
        if (line.kind == Line::Kind::Entry && SameName(line.section, section) && SameName(line.key, key)) {
            return i;
        }
    }
    return kNotFound;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    size_t index = Find(section, key);
    if (index == kNotFound) return std::nullopt;
    return lines_[index].value;
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto value = Get(section, key);
    return value ? *value : std::string(fallback);
}

uint32_t IniFile::GetUInt(std::string_view section, std::string_view key, uint32_t fallback) const {
    auto value = Get(section, key);
    return value ? ParseProfileUInt(*value) : fallback;
}

uint32_t IniFile::ParseProfileUInt(std::string_view text) {
    text = Trim(text);
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Stops at the first non-digit and wraps modulo 2^32 through unsigned arithmetic: "42abc"
        // gives 42 and "-5" gives 0.
        value = value * 10u + static_cast<uint32_t>(c - '0');
    }
    return value;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    size_t index = Find(section, key);
    if (index != kNotFound) {
        // Replacing keeps the entry's position and its existing key spelling.
        lines_[index].value = OneLine(value);
        return;
    }
    Line entry;
    entry.kind = Line::Kind::Entry;
    entry.key = OneLine(key);
    entry.value = OneLine(value);

    // After the last entry of the section, or a new section at the end.
    size_t insertAt = kNotFound;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        // Scans to the end, so insertAt lands after the last header or entry of that section, and
        // that line's section spelling is reused. Example: with "[A]", "x=1", ";note", "[B]",
        // Set("a", "y", ...) inserts at index 2, before the comment.
        if ((line.kind == Line::Kind::Section || line.kind == Line::Kind::Entry) && SameName(line.section, section)) {
            insertAt = i + 1;
            entry.section = line.section;
        }
    }
    // No header or entry of that section exists, so a header with the trimmed one-line name is
    // appended, then the entry.
    if (insertAt == kNotFound) {
        Line header;
        header.kind = Line::Kind::Section;
        header.section = OneLine(section);
        entry.section = header.section;
        lines_.push_back(std::move(header));
        lines_.push_back(std::move(entry));
        return;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

bool IniFile::Remove(std::string_view section, std::string_view key) {
    size_t index = Find(section, key);
    if (index == kNotFound) return false;
    // Only the first match is removed; a duplicate key further on then becomes the one Get
    // returns.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool IniFile::HasSection(std::string_view section) const {
    for (const Line& line : lines_) {
        if (line.kind == Line::Kind::Section && SameName(line.section, section)) return true;
    }
    return false;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != Line::Kind::Section) continue;
        bool seen = false;
        // Keeps the first spelling of names that differ only in case, in order of first
        // appearance.
        for (const std::string& name : names) seen = seen || SameName(name, line.section);
        if (!seen) names.push_back(line.section);
    }
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    for (const Line& line : lines_) {
        // Includes duplicate keys, in file order, across every block of the section.
        if (line.kind == Line::Kind::Entry && SameName(line.section, section)) keys.push_back(line.key);
    }
    return keys;
}
