#pragma once

// The product's own names: the main window title (also the caption of the start-up and
// frame message boxes, the tool version of every upgrade record and the name of the
// counters file) and the application name (the caption of every other message box).
inline constexpr const char kProductTitle[] = "Kestrel_DC_4417_4417AV1.00.00";
inline constexpr const char kApplicationName[] = "MultiCDMADownLoad";
