#include "app/gui/StatusImages.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace gui {
namespace {

struct StatusLook {
    const char* word;
    QColor text;
    QColor background;
};

// Every status has the same size, large enough to be read from two metres: a bold word
// of up to 16 pixels on a filled label.
constexpr QSize kStatusSize(100, 26);
constexpr int kLargestWordPixels = 16;
constexpr int kSmallestWordPixels = 10;
// Room kept between the word and the label's edges, on each side.
constexpr int kWordPadding = 3;

// The look of a status; null for a value outside the named ones. The verdicts stand out
// (white on green, red, blue and grey); the idle states stay calm.
const StatusLook* Look(LineStatus status) {
    static const StatusLook ready{"READY", QColor(0, 100, 0), QColor(208, 208, 208)};
    static const StatusLook running{"RUNNING", QColor(255, 255, 255), QColor(0, 84, 180)};
    static const StatusLook pass{"PASS", QColor(255, 255, 255), QColor(0, 128, 0)};
    static const StatusLook fail{"FAIL", QColor(255, 255, 255), QColor(200, 0, 0)};
    static const StatusLook searching{"Searching...", QColor(255, 255, 255), QColor(0, 112, 112)};
    static const StatusLook stopped{"STOPPED", QColor(255, 255, 255), QColor(96, 96, 96)};
    switch (status) {
        case LineStatus::Ready: return &ready;
        case LineStatus::Running: return &running;
        case LineStatus::Pass: return &pass;
        case LineStatus::Fail: return &fail;
        case LineStatus::Searching: return &searching;
        case LineStatus::Stopped: return &stopped;
    }
    return nullptr;
}

QPixmap NewPixmap(QSize size, qreal devicePixelRatio) {
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QSize StatusPixmapSize(LineStatus status) { return Look(status) != nullptr ? kStatusSize : QSize(); }

QPixmap StatusPixmap(LineStatus status, qreal devicePixelRatio) {
    if (Look(status) == nullptr) return {};
    const StatusLook& look = *Look(status);
    QPixmap pixmap = NewPixmap(kStatusSize, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect area(QPoint(0, 0), kStatusSize);
    painter.fillRect(area, look.background);

    // The largest bold font whose word fits with the padding to spare.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    const QString word = QString::fromLatin1(look.word);
    for (int pixels = kLargestWordPixels; pixels >= kSmallestWordPixels; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(word) <= area.width() - 2 * kWordPadding && metrics.height() <= area.height())
            break;
    }
    painter.setFont(font);
    painter.setPen(look.text);
    painter.drawText(area, Qt::AlignCenter, word);
    return pixmap;
}

QPixmap StartIconPixmap(int size, qreal devicePixelRatio) {
    QPixmap pixmap = NewPixmap(QSize(size, size), devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal m = size * 0.15;
    QPainterPath triangle;
    triangle.moveTo(m, m);
    triangle.lineTo(size - m, size / 2.0);
    triangle.lineTo(m, size - m);
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor(0, 150, 0));
    painter.setPen(QPen(QColor(0, 90, 0), 1));
    painter.drawPath(triangle);
    return pixmap;
}

QPixmap StopIconPixmap(int size, qreal devicePixelRatio) {
    QPixmap pixmap = NewPixmap(QSize(size, size), devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal m = size * 0.2;
    const QRectF square(m, m, size - 2 * m, size - 2 * m);
    painter.fillRect(square, QColor(200, 0, 0));
    painter.setPen(QPen(QColor(120, 0, 0), 1));
    painter.drawRect(square);
    return pixmap;
}

QPixmap ApplicationIconPixmap(int size) {
    QPixmap pixmap = NewPixmap(QSize(size, size), 1.0);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A data card: a rounded body with a USB plug and a down arrow.
    painter.setBrush(QColor(40, 70, 120));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(s * 0.22, s * 0.18, s * 0.56, s * 0.72), s * 0.08, s * 0.08);
    painter.setBrush(QColor(180, 180, 180));
    painter.drawRect(QRectF(s * 0.36, s * 0.04, s * 0.28, s * 0.16));
    QPainterPath arrow;
    arrow.moveTo(s * 0.44, s * 0.30);
    arrow.lineTo(s * 0.56, s * 0.30);
    arrow.lineTo(s * 0.56, s * 0.54);
    arrow.lineTo(s * 0.66, s * 0.54);
    arrow.lineTo(s * 0.50, s * 0.74);
    arrow.lineTo(s * 0.34, s * 0.54);
    arrow.lineTo(s * 0.44, s * 0.54);
    arrow.closeSubpath();
    painter.fillPath(arrow, QColor(250, 210, 0));
    return pixmap;
}

}  // namespace gui
