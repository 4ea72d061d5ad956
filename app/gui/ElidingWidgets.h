#pragma once
#include <QLabel>
#include <QLineEdit>

// Read-only boxes and labels whose text comes at run time and may be longer than the
// place a panel row has for it: they show what fits with a visible "…" at the end,
// while their text (and so the control's value) stays whole; the form puts the whole
// text into the tooltip.
namespace gui {

class ElidingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ElidingLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    // What the box shows now: the text, or its start with "…" when it is too long. A
    // focused box shows the text as a line edit does, so it can be scrolled and copied.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRect() const;
};

class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget* parent = nullptr) : QLabel(parent) {}

    QString ShownText() const;
    // One line high and as narrow as an ellipsis: the label never asks for the room of
    // a text it elides anyway.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace gui
