#pragma once
#include <string>

class DiagCommands;

// One RF calibration file between the card's file system and the PC, over EFS2 on
// descriptor 0 in 512-byte blocks. The link's EFS2 variant is set by the caller (1 to
// read from the card, 2 to write to it). Once the card file is open it is closed on
// every path: a file left open would make the next transfer hit it.

// Copies the card file into pcPath. The PC file is written under a temporary name and
// put in place only when the whole card file arrived; a missing or empty card file, a
// refused or empty read leaves no PC file (and an earlier one untouched).
bool BackupRfFile(DiagCommands& link, const std::string& pcPath, const std::string& cardPath);

// Writes pcPath into the card file. The PC file is read before the card file is
// opened (opening truncates it); the card's error numbers of open, write and close
// are tested, so false means the card may not hold the file. The PC file is left as
// it is: deleting it is the caller's decision, after a success only.
bool RestoreRfFile(DiagCommands& link, const std::string& pcPath, const std::string& cardPath);
