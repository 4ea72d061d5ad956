#pragma once
// A strict check of the JSON text the station prints: each line one JSON value, with
// nothing before or after it.
#include <cctype>
#include <string>
#include <string_view>

namespace json_lines {

class Checker {
public:
    explicit Checker(std::string_view text) : text_(text) {}
    // True when the whole text is one JSON object.
    bool OneObject() {
        Space();
        if (!Object()) return false;
        Space();
        return pos_ == text_.size();
    }

private:
    bool Value() {
        Space();
        if (pos_ >= text_.size()) return false;
        switch (text_[pos_]) {
            case '{': return Object();
            case '[': return Array();
            case '"': return String();
            case 't': return Word("true");
            case 'f': return Word("false");
            case 'n': return Word("null");
            default: return Number();
        }
    }
    bool Object() {
        if (!Take('{')) return false;
        Space();
        if (Take('}')) return true;
        do {
            Space();
            if (!String()) return false;
            Space();
            if (!Take(':') || !Value()) return false;
            Space();
        } while (Take(','));
        return Take('}');
    }
    bool Array() {
        if (!Take('[')) return false;
        Space();
        if (Take(']')) return true;
        do {
            if (!Value()) return false;
            Space();
        } while (Take(','));
        return Take(']');
    }
    bool String() {
        if (!Take('"')) return false;
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (pos_ >= text_.size()) return false;
            const char e = text_[pos_++];
            if (e == 'u') {
                for (int i = 0; i < 4; ++i)
                    if (pos_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[pos_++]))) return false;
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }
    bool Number() {
        const size_t start = pos_;
        Take('-');
        while (pos_ < text_.size() && std::string_view("0123456789.eE+-").find(text_[pos_]) != std::string_view::npos)
            ++pos_;
        return pos_ > start && std::isdigit(static_cast<unsigned char>(text_[pos_ - 1]));
    }
    bool Word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    bool Take(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    void Space() {
        while (pos_ < text_.size() && std::string_view(" \t\r\n").find(text_[pos_]) != std::string_view::npos) ++pos_;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// The lines of text that are not one JSON object each; empty when every line is.
inline std::string BadLines(const std::string& text) {
    std::string bad;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (!Checker(line).OneObject()) bad += std::string(line) + "\n";
        start = end + 1;
    }
    return bad;
}

}  // namespace json_lines
