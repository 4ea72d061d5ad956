#pragma once
#include <map>
#include <string>
#include <string_view>

// Which texts of a line's message box start a new step. The jobs also report progress
// there, one text per NV item ("Backup NV Item ID = 2603 ...") or per part: a text that
// differs from the line's previous one only in its numbers is the same step going on.
// Comparing shapes needs no list of the jobs' texts, so it holds for texts in either
// language and for texts added later.

// text with every number as one '#': "Backup NV Item ID = # ...". Digits joined to a
// letter are part of a name and stay ("Download dsp2.mbn file...").
std::string StepShape(std::string_view text);

class StepChanges {
public:
    // True when text starts a new step on line; it is remembered either way. An empty
    // text ends the step without starting one.
    bool NewStep(int line, const std::string& text);

private:
    std::map<int, std::string> shapes_;
};
