#pragma once
#include <string>

#include "platform/Language.h"

// Why a file cannot serve as the default NV file, in `language`: it is missing, cannot
// be read, is not whole 136-byte NV records or holds none. Empty when it can. Checked
// before a job starts, so a wrong file never takes a card offline first.
std::string DefaultNvFileProblem(const std::string& path, Language language);
