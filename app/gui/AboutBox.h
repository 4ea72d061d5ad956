#pragma once
#include <QDialog>

#include "platform/Language.h"

namespace gui {

// The About box (206 × 96 dialog units): the product icon in its top right corner,
// four text lines (ids 1194, 1191, 1192, 1193 from top to bottom, as object names),
// the OK button (id 1) and a group frame, in the language given.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(Language language, QWidget* parent = nullptr);
};

}  // namespace gui
