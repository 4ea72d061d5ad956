#include "platform/ErrnoText.h"

#include <string.h>

namespace {

// strerror_r comes in two flavours; overloads pick whichever the C library declares.
[[maybe_unused]] const char* Chosen(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;  // XSI: 0 on success, the text is in the buffer
}
[[maybe_unused]] const char* Chosen(const char* text, const char*) { return text; }  // GNU

}  // namespace

std::string ErrnoText(int error) {
    char buffer[256] = {};
    const char* text = Chosen(::strerror_r(error, buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == '\0') return "error " + std::to_string(error);
    return text;
}
