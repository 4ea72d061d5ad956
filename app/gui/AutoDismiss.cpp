/*
 * Reads a delay from the environment and arms a one-shot timer that clicks a button of the message
 * box.
 */
#include "app/gui/AutoDismiss.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

namespace gui {

void ArmAutoDismiss(QMessageBox& box) {
    const char* value = std::getenv("MCDL_GUI_DISMISS_MS");
    if (value == nullptr || value[0] == '\0') return;
    // A value strtol cannot parse gives 0, which arms nothing, as a negative value does.
    const long ms = std::strtol(value, nullptr, 10);
    if (ms <= 0) return;
    QPointer<QMessageBox> target(&box);
    QTimer::singleShot(static_cast<int>(ms), &box, [target] {
        if (!target) return;
        QAbstractButton* button = target->defaultButton();
        // Falls back from the default button to the escape button, then to the first button; a box
        // with no buttons is left open.
        if (button == nullptr) button = target->escapeButton();
        if (button == nullptr && !target->buttons().isEmpty()) button = target->buttons().first();
        if (button != nullptr) button->click();
    });
}

}  // namespace gui
