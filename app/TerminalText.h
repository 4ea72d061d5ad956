#pragma once
#include <string>
#include <string_view>

// Text laid out in terminal columns: UTF-8 as a terminal shows it, East Asian wide
// characters (the Chinese texts) taking two columns.

// The columns text takes once its control characters are spaces.
int TerminalWidth(std::string_view text);

// text on one terminal row: control characters (line ends, tabs, escapes) as spaces,
// cut to at most columns columns, never inside a character.
std::string FitToColumns(std::string_view text, int columns);
