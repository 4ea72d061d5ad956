#pragma once
#include <QPixmap>

#include "job/LineStatus.h"

// The five line status images and the start/stop button icons, drawn with QPainter at
// the screen's pixel ratio so they stay crisp:
//   Ready      READY        dark green on grey   50 × 16
//   Running    RUNNING      yellow on grey       50 × 16
//   Pass       PASS         bright green on grey 50 × 16
//   Fail       FAIL         red on grey          50 × 16
//   Searching  Searching... yellow on teal       79 × 18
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
