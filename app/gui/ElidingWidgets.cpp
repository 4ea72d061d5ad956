/*
 * Paints read-only boxes and labels that show a cut-down copy of their text. The copy comes from
 * the font's elidedText at the width of the text area, while text() itself stays whole. The line
 * edit keeps the stock painting whenever nothing is cut or it has focus.
 */
#include "app/gui/ElidingWidgets.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace gui {
namespace {

// The space a line edit keeps between its frame's contents and its text.
constexpr int kLineEditTextMargin = 2;

}  // namespace

// Takes the style's contents rectangle, less the text margins and two pixels a side, so the cut
// text starts where the stock painting puts the whole text.
QRect ElidingLineEdit::TextRect() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect rect = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    rect = rect.marginsRemoved(textMargins());
    return rect.adjusted(kLineEditTextMargin, 0, -kLineEditTextMargin, 0);
}

QString ElidingLineEdit::ShownText() const {
    if (hasFocus()) return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, TextRect().width());
}

// Uncut text, including any focused box, keeps the stock painting with its cursor and selection.
// Only cut text is drawn here, over the style's panel and clipped to the text area.
void ElidingLineEdit::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect rect = TextRect();
    painter.setClipRect(rect);
    painter.setPen(panel.palette.color(QPalette::Text));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

QString ElidingLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidingLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right(),
                 fontMetrics().height() + margins.top() + margins.bottom());
}

// The frame is painted by QFrame, and the label's own text painting is skipped. The cut text is
// drawn in the window-text colour of the enabled or disabled group.
void ElidingLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(contentsRect(), static_cast<int>(alignment()), ShownText());
}

}  // namespace gui
