#pragma once
#include <QPixmap>

#include "job/LineStatus.h"

// The line status images and the start/stop button icons, drawn with QPainter at the
// screen's pixel ratio so they stay crisp. Every status is a 100 × 26 label with a bold
// word of 14 to 16 pixels, readable from two metres:
//   Ready      READY        dark green on light grey
//   Running    RUNNING      white on blue
//   Pass       PASS         white on green
//   Fail       FAIL         white on red
//   Searching  Searching... white on teal
//   Stopped    STOPPED      white on grey
namespace gui {

// A null pixmap (and an empty size) for a value outside the named statuses.
QPixmap StatusPixmap(LineStatus status, qreal devicePixelRatio = 1.0);
QSize StatusPixmapSize(LineStatus status);

// Icon 140 (start) and icon 141 (stop).
QPixmap StartIconPixmap(int size, qreal devicePixelRatio = 1.0);
QPixmap StopIconPixmap(int size, qreal devicePixelRatio = 1.0);
// The application icon (window and desktop entry).
QPixmap ApplicationIconPixmap(int size);

}  // namespace gui
