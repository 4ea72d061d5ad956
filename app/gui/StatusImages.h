#pragma once
#include <QPixmap>

// The five line status images and the start/stop button icons, drawn with QPainter at
// the screen's pixel ratio so they stay crisp:
//   0 READY      dark green on grey   50 × 16
//   1 RUNNING    yellow on grey       50 × 16
//   2 PASS       bright green on grey 50 × 16
//   3 FAIL       red on grey          50 × 16
//   4 Searching... yellow on teal     79 × 18
namespace gui {

inline constexpr int kStatusImageCount = 5;

// A null pixmap for a status outside 0 to 4.
QPixmap StatusPixmap(int status, qreal devicePixelRatio = 1.0);
QSize StatusPixmapSize(int status);

// Icon 140 (start) and icon 141 (stop).
QPixmap StartIconPixmap(int size, qreal devicePixelRatio = 1.0);
QPixmap StopIconPixmap(int size, qreal devicePixelRatio = 1.0);
// The application icon (window and desktop entry).
QPixmap ApplicationIconPixmap(int size);

}  // namespace gui
