#pragma once
#include <QDialog>
#include <string>

#include "app/LineBindingChoice.h"
#include "platform/Language.h"

class QListWidget;

namespace gui {

// Binds one line to a card present (or unbinds it): the cards with their ports, the
// line's current card selected.
class LineBindDialog : public QDialog {
    Q_OBJECT
public:
    enum Outcome { Cancelled, Bind, Unbind };

    LineBindDialog(int line, const LineBindingChoice& choice, Language language, QWidget* parent = nullptr);

    Outcome Result() const { return outcome_; }
    // The location chosen for Bind.
    std::string Location() const;

private:
    const LineBindingChoice& choice_;
    QListWidget* list_ = nullptr;
    Outcome outcome_ = Cancelled;
};

}  // namespace gui
