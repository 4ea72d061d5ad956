#pragma once
#include <string>

namespace gui {

// Writes the help documents the desktop carries (the document and the page of each
// language) into the program directory where they are missing, so Help opens them
// wherever the station keeps its files. A file already there is left as it is.
void WriteMissingHelpDocuments(const std::string& programDir);

}  // namespace gui
