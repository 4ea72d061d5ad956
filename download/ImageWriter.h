#pragma once
#include <cstdint>
#include <string>

class DiagLink;
class ImageWriteReporter;

// Writes one flash image file into a card that runs the streaming loader: opens the
// image by type, streams 1024-byte blocks with up to ten unanswered at a time, sends
// again (with waiting) every block whose answer never came or was overtaken, and
// closes the image. Progress moves from progressStart to progressEnd (percent of
// the line's bar). True when the whole image was written and closed.
bool WriteImage(DiagLink& link, ImageWriteReporter& reporter, int line, const std::string& path, uint8_t type,
                int progressStart, int progressEnd);
