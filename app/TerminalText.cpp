#include "app/TerminalText.h"

#include <cstdint>

namespace {

// One UTF-8 character from text at pos: its code point and its length in bytes. A
// malformed byte counts as one character of its own (shown as '?').
struct Utf8Char {
    uint32_t code = 0;
    size_t length = 1;
};

Utf8Char NextChar(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    size_t length = 0;
    uint32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return {'?', 1};
    }
    if (pos + length > text.size()) return {'?', 1};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {'?', 1};
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    return {code, length};
}

bool Control(uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

// The wide ranges of East Asian text: Hangul Jamo, CJK radicals to Yi, Hangul
// syllables, CJK compatibility, vertical and small forms, full-width forms, and the
// supplementary ideographic planes.
bool Wide(uint32_t code) {
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF && code != 0x303F) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

// Combining marks take no column of their own.
bool Combining(uint32_t code) {
    return (code >= 0x0300 && code <= 0x036F) || (code >= 0x20D0 && code <= 0x20FF) ||
           (code >= 0xFE20 && code <= 0xFE2F);
}

int Columns(uint32_t code) {
    if (Control(code)) return 1;  // shown as a space
    if (Combining(code)) return 0;
    return Wide(code) ? 2 : 1;
}

}  // namespace

int TerminalWidth(std::string_view text) {
    int width = 0;
    for (size_t pos = 0; pos < text.size();) {
        const Utf8Char c = NextChar(text, pos);
        width += Columns(c.code);
        pos += c.length;
    }
    return width;
}

std::string FitToColumns(std::string_view text, int columns) {
    std::string fitted;
    int width = 0;
    for (size_t pos = 0; pos < text.size();) {
        const Utf8Char c = NextChar(text, pos);
        const int w = Columns(c.code);
        if (width + w > columns) break;
        width += w;
        if (Control(c.code))
            fitted += ' ';
        else if (c.code == '?' && c.length == 1 && text[pos] != '?')
            fitted += '?';
        else
            fitted.append(text.substr(pos, c.length));
        pos += c.length;
    }
    return fitted;
}
