#pragma once
#include <string>

// The system's text for an errno value. Safe to call from several line threads at once,
// unlike std::strerror, whose buffer is shared.
std::string ErrnoText(int error);
