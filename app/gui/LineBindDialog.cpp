/*
 * Builds a dialog that sets or clears one line's card binding. It shows the current binding, lists
 * the cards in the given choice with their ports, and offers Bind, Unbind and Cancel. Bind and
 * Unbind both accept, so callers read Result(), and for Bind, Location().
 */
#include "app/gui/LineBindDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/GuiTexts.h"

namespace gui {
namespace {

QString Text(const BilingualText& text, Language language) { return QString::fromUtf8(text.In(language)); }

}  // namespace

LineBindDialog::LineBindDialog(int line, const LineBindingChoice& choice, Language language, QWidget* parent)
    : QDialog(parent), choice_(choice) {
    setObjectName(QStringLiteral("LineBindDialog"));
    setWindowTitle(Text(kBindTitle, language).arg(line + 1));
    auto* layout = new QVBoxLayout(this);

    // An empty boundLocation means the line has no card, and the Unbind button below stays
    // disabled.
    const QString bound =
        choice.boundLocation.empty()
            ? Text(kBindUnbound, language).arg(line + 1)
            : Text(kBindCurrent, language).arg(line + 1).arg(QString::fromStdString(choice.boundLocation));
    auto* boundLabel = new QLabel(bound, this);
    boundLabel->setObjectName(QStringLiteral("BoundLabel"));
    layout->addWidget(boundLabel);

    auto* prompt =
        new QLabel(choice.cards.empty() ? Text(kBindNone, language).arg(line + 1) : Text(kBindPrompt, language), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("CardList"));
    for (const CardLocation& card : choice.cards) {
        list_->addItem(
            QStringLiteral("%1    %2")
                .arg(QString::fromStdString(card.location), QString::fromStdString(DescribeCardPorts(card))));
    }
    // A negative currentCard leaves no row selected, and Bind then stays disabled until the
    // operator picks a card.
    if (choice.currentCard >= 0) list_->setCurrentRow(choice.currentCard);
    layout->addWidget(list_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* bind = buttons->addButton(Text(kBindButton, language), QDialogButtonBox::AcceptRole);
    bind->setObjectName(QStringLiteral("BindButton"));
    QPushButton* unbind = buttons->addButton(Text(kUnbindButton, language), QDialogButtonBox::DestructiveRole);
    unbind->setObjectName(QStringLiteral("UnbindButton"));
    QPushButton* cancel = buttons->addButton(Text(kCancelButton, language), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    unbind->setEnabled(!choice.boundLocation.empty());
    // Re-checked on every row change, so Bind is enabled only while a row is selected.
    auto updateBind = [this, bind] { bind->setEnabled(list_->currentRow() >= 0); };
    updateBind();
    connect(list_, &QListWidget::currentRowChanged, this, updateBind);
    // The outcome is set before accept() because Bind and Unbind end the dialog the same way.
    // Cancel or Escape leaves it Cancelled.
    connect(bind, &QPushButton::clicked, this, [this] {
        outcome_ = Bind;
        accept();
    });
    connect(unbind, &QPushButton::clicked, this, [this] {
        outcome_ = Unbind;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 260);
}

// The list rows were added in the order of choice_.cards, so the row indexes that vector. With no
// selection or an out-of-range row, the result is an empty string. The choice is held by reference
// and must outlive the dialog.
std::string LineBindDialog::Location() const {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(choice_.cards.size())) return {};
    return choice_.cards[static_cast<size_t>(row)].location;
}

}  // namespace gui
