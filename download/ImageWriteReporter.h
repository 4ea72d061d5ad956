#pragma once
#include <string>

#include "platform/Language.h"

// What the image writer needs from the line it works for: a place for its status
// texts, the line's progress bar and the line's stop request. The view core
// implements it; nothing in download/ knows the view.
class ImageWriteReporter {
public:
    virtual ~ImageWriteReporter() = default;
    // A status text for the line (shown and written to the line's log, stamped).
    virtual void ReportLine(int line, const std::string& text) = 0;
    // The line's progress value, 0 to 100.
    virtual void ReportProgress(int line, int value) = 0;
    // True once the operator asked the line to stop.
    virtual bool StopRequested(int line) = 0;
    // The language the operator chose.
    virtual Language TextLanguage() const = 0;
};
