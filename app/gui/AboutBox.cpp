/*
 * Builds the About dialog, with each control placed in dialog units and converted to pixels by
 * Dlu. The constructor sets a 12-pixel font and a fixed size, then adds a group frame, the
 * 32-pixel application icon, four text lines and an OK button that accepts the dialog. Every text
 * is taken in the given language, and each control's object name is its numeric id.
 */
#include "app/gui/AboutBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/gui/FormTemplate.h"
#include "app/gui/GuiTexts.h"
#include "app/gui/StatusImages.h"

namespace gui {
namespace {

// Converts a dialog-unit rectangle to pixels: x and width by the horizontal scale, y and height by
// the vertical one.
QRect Dlu(int x, int y, int width, int height) {
    return QRect(DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(width), DluToPixelsY(height));
}

}  // namespace

CAboutDlg::CAboutDlg(Language language, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QString::fromUtf8(kAboutTitle.In(language)));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QFont dialogFont = font();
    dialogFont.setPixelSize(12);
    setFont(dialogFont);
    setFixedSize(DluToPixelsX(206), DluToPixelsY(96));

    auto* frame = new QGroupBox(this);
    frame->setGeometry(Dlu(7, 7, 192, 62));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("128"));
    icon->setPixmap(ApplicationIconPixmap(32));
    icon->setGeometry(Dlu(175, 12, 16, 16));

    const struct {
        int id;
        const BilingualText& text;
        int y;
    } lines[] = {
        {1194, kAboutLine1194, 14},
        {1191, kAboutLine1191, 27},
        {1192, kAboutLine1192, 40},
        {1193, kAboutLine1193, 53},
    };
    for (const auto& line : lines) {
        auto* label = new QLabel(QString::fromUtf8(line.text.In(language)), this);
        label->setObjectName(QString::number(line.id));
        // Id 1194, the top line at y 14, is 158 units wide and so ends at x 172, before the icon
        // at 175; the lower lines reach 180 units.
        label->setGeometry(Dlu(14, line.y, line.id == 1194 ? 158 : 180, 10));
    }

    auto* ok = new QPushButton(QString::fromUtf8(kAboutOk.In(language)), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(Dlu(78, 75, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace gui
