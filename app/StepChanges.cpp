/*
 * Decides when a line's status text starts a new step. Each text is reduced to a shape in which
 * every free-standing number becomes '#', and the last shape is kept per line in a map keyed by
 * line number.
 */
#include "app/StepChanges.h"

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string StepShape(std::string_view text) {
    std::string shape;
    for (size_t i = 0; i < text.size();) {
        if (!Digit(text[i])) {
            shape += text[i++];
            continue;
        }
        // Example: "ID = 2603 x" gives "ID = # x", while "Line1" keeps its digit because a letter
        // precedes it.
        size_t end = i;
        while (end < text.size() && Digit(text[end])) ++end;
        // Digits joined to a word name a thing ("dsp2.mbn", "Line1"), they do not count.
        const bool inWord = (i > 0 && Letter(text[i - 1])) || (end < text.size() && Letter(text[end]));
        if (inWord)
            shape.append(text.substr(i, end - i));
        else
            shape += '#';
        i = end;
    }
    return shape;
}

bool StepChanges::NewStep(int line, const std::string& text) {
    std::string shape = StepShape(text);
    std::string& last = shapes_[line];
    // An empty text never counts as new, but it still replaces the stored shape, so the next
    // non-empty text counts as new even if it matches the earlier one.
    const bool changed = !text.empty() && shape != last;
    last = std::move(shape);
    return changed;
}
