#include "app/gui/MainForm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>

#include "app/gui/ElidingWidgets.h"
#include "app/gui/PanelLayout.h"
#include "app/gui/StatusImages.h"

namespace gui {
namespace {

QRect ToPixels(const DluRect& r) {
    return QRect(DluToPixelsX(r.x), DluToPixelsY(r.y), DluToPixelsX(r.width), DluToPixelsY(r.height));
}

bool IsStartButton(int id) { return form_id::LineIn(form_id::kStartButtons, id) >= 0; }

bool IsStopButton(int id) { return form_id::LineIn(form_id::kStopButtons, id) >= 0; }

// START, STOP and Bind of the line panels: sized by what they show, so that a row of
// eight panels keeps them readable.
bool IsPanelButton(int id) {
    return IsStartButton(id) || IsStopButton(id) || form_id::LineIn(form_id::kBindButtons, id) >= 0;
}

// The start and stop icons at both sizes the panels use: large on line 1's tall START
// of the one-panel form, small in a panel row.
constexpr int kSmallIconPixels = 12;
constexpr int kLargeIconPixels = 24;
constexpr int kLargeIconMinButtonHeight = 40;
// The line number reads from a distance; the card's live state is a small note beside
// the status.
constexpr int kLineNumberPixels = 16;
constexpr int kCardStatePixels = 11;

QFont PixelFont(const QFont& base, int pixels, bool bold) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

MainForm::MainForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainForm"));
    // The form's 9 pt font: 12 pixels at the template's 96 dots per inch.
    QFont formFont = font();
    formFont.setPixelSize(12);
    setFont(formFont);

    for (const ControlTemplate& control : FormControls()) {
        QWidget* widget = CreateControl(control);
        widget->setObjectName(ObjectName(control.id));
        widget->setProperty("controlId", control.id);
        controls_[control.id] = widget;
    }

    // Radio groups: each line's four mode radios and the four NV handling radios are
    // exclusive among themselves only.
    for (int line = 0; line < form_id::kLines; ++line) {
        auto* group = new QButtonGroup(this);
        group->setObjectName(QStringLiteral("ModeGroup%1").arg(line + 1));
        for (OperationMode mode : kOperationModes) {
            const int id = form_id::ModeRadio(line, mode);
            group->addButton(ControlAs<QAbstractButton>(id), id);
        }
    }
    auto* nvGroup = new QButtonGroup(this);
    nvGroup->setObjectName(QStringLiteral("NvHandlingGroup"));
    for (int id : form_id::kNvHandlingRadios) nvGroup->addButton(ControlAs<QAbstractButton>(id), id);

    PlaceControls();
}

QWidget* MainForm::CreatePanelButton(int id, const QString& caption) {
    // A tool button's size hint is its icon and caption: the push button's 80-pixel
    // minimum of some styles would not let the buttons of a panel row fit the screen.
    auto* button = new QToolButton(this);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    if (IsStartButton(id) || IsStopButton(id)) {
        const bool start = IsStartButton(id);
        const qreal ratio = devicePixelRatioF();
        QIcon icon;
        for (int size : {kSmallIconPixels, kLargeIconPixels})
            icon.addPixmap(start ? StartIconPixmap(size, ratio) : StopIconPixmap(size, ratio));
        button->setIcon(icon);
        button->setIconSize(QSize(kSmallIconPixels, kSmallIconPixels));
    }
    connect(button, &QToolButton::clicked, this, [this, id] { emit commandTriggered(id); });
    return button;
}

QWidget* MainForm::CreateControl(const ControlTemplate& control) {
    const QString caption = QString::fromUtf8(control.caption);
    QWidget* widget = nullptr;
    switch (control.kind) {
        case ControlKind::Edit: {
            auto* edit = new ElidingLineEdit(this);
            edit->setReadOnly(true);
            // Read-only boxes look like the dialog face, as the template's do.
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Base, palette.color(QPalette::Window));
            edit->setPalette(palette);
            edit->setText(caption);
            widget = edit;
            break;
        }
        case ControlKind::Button: {
            if (IsPanelButton(control.id)) {
                widget = CreatePanelButton(control.id, caption);
                break;
            }
            auto* button = new QPushButton(caption, this);
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, id = control.id] { emit commandTriggered(id); });
            widget = button;
            break;
        }
        case ControlKind::Radio: {
            auto* radio = new QRadioButton(caption, this);
            connect(radio, &QRadioButton::clicked, this, [this, id = control.id] { emit commandTriggered(id); });
            widget = radio;
            break;
        }
        case ControlKind::Check: {
            auto* check = new QCheckBox(caption, this);
            connect(check, &QCheckBox::clicked, this, [this, id = control.id] { emit commandTriggered(id); });
            widget = check;
            break;
        }
        case ControlKind::Progress: {
            auto* bar = new QProgressBar(this);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            widget = bar;
            break;
        }
        case ControlKind::Text:
        case ControlKind::Label: {
            QLabel* label = nullptr;
            if (form_id::LineIn(form_id::kCardStates, control.id) >= 0) {
                label = new ElidingLabel(this);
                label->setFont(PixelFont(font(), kCardStatePixels, false));
            } else {
                label = new QLabel(caption, this);
            }
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (form_id::LineIn(kLineNumberLabels, control.id) >= 0) {
                label->setFont(PixelFont(font(), kLineNumberPixels, true));
                label->setAlignment(Qt::AlignCenter);
            }
            widget = label;
            break;
        }
        case ControlKind::Group: widget = new QGroupBox(caption, this); break;
        case ControlKind::Image: {
            auto* image = new QLabel(this);
            image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = image;
            break;
        }
    }
    return widget;
}

void MainForm::SetVisibleLines(int lines) {
    visibleLines_ = ClampVisibleLines(lines);
    PlaceControls();
}

void MainForm::PlaceControls() {
    const FormGeometry geometry = LayoutForm(visibleLines_);
    for (const PlacedControl& placed : geometry.controls) {
        QWidget* widget = Control(placed.id);
        if (widget == nullptr) continue;
        QRect rect = ToPixels(placed.rect);
        // A status image shows its bitmap at the bitmap's own size, as a picture
        // control does.
        auto shown = statusShown_.find(placed.id);
        if (shown != statusShown_.end()) rect.setSize(StatusPixmapSize(shown->second));
        widget->setGeometry(rect);
        widget->setVisible(placed.visible);
        if (auto* button = qobject_cast<QToolButton*>(widget); button != nullptr && !button->icon().isNull()) {
            // Line 1's tall START of the one-panel form: the large icon above its caption.
            const bool tall = rect.height() >= kLargeIconMinButtonHeight;
            const int icon = tall ? kLargeIconPixels : kSmallIconPixels;
            button->setIconSize(QSize(icon, icon));
            button->setToolButtonStyle(tall ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
        }
    }
    // Group boxes stay behind the controls they frame.
    for (const ControlTemplate& control : FormControls()) {
        if (control.kind == ControlKind::Group) Control(control.id)->lower();
    }
    setFixedSize(DluToPixelsX(geometry.widthDlu), DluToPixelsY(geometry.heightDlu));
}

QWidget* MainForm::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void MainForm::SetControlText(int id, const QString& text) {
    QWidget* widget = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // The watches set their boxes every round, mostly to what they show already; a
        // line edit, unlike the other controls, repaints on every setText.
        if (edit->text() != text) {
            edit->setText(text);
            // A narrow box of a panel row may cut a message: the tooltip has it whole.
            edit->setToolTip(text);
        }
        edit->setCursorPosition(0);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        // A label that may elide its text keeps it whole in its tooltip.
        if (qobject_cast<ElidingLabel*>(label) != nullptr) label->setToolTip(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    }
}

QString MainForm::ControlText(int id) const {
    QWidget* widget = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    return {};
}

void MainForm::SetControlEnabled(int id, bool enabled) {
    if (QWidget* widget = Control(id)) widget->setEnabled(enabled);
}

bool MainForm::ControlEnabled(int id) const {
    QWidget* widget = Control(id);
    return widget != nullptr && widget->isEnabled();
}

void MainForm::SetControlChecked(int id, bool checked) {
    auto* button = ControlAs<QAbstractButton>(id);
    if (button == nullptr || !button->isCheckable()) return;
    QButtonGroup* group = button->group();
    // Unchecking one radio of an exclusive group needs the group's exclusivity lifted.
    const bool lift = group != nullptr && !checked && group->exclusive();
    if (lift) group->setExclusive(false);
    button->setChecked(checked);
    if (lift) group->setExclusive(true);
}

bool MainForm::ControlChecked(int id) const {
    auto* button = ControlAs<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void MainForm::SetProgressValue(int id, int value) {
    if (auto* bar = ControlAs<QProgressBar>(id)) {
        bar->setRange(0, 100);
        bar->setValue(std::clamp(value, 0, 100));
    }
}

int MainForm::ProgressValue(int id) const {
    auto* bar = ControlAs<QProgressBar>(id);
    return bar != nullptr ? bar->value() : -1;
}

bool MainForm::SetStatusImage(int id, LineStatus status) {
    auto* image = ControlAs<QLabel>(id);
    const QPixmap pixmap = StatusPixmap(status, devicePixelRatioF());
    if (image == nullptr || pixmap.isNull()) return false;
    image->setPixmap(pixmap);
    image->resize(StatusPixmapSize(status));
    statusShown_[id] = status;
    emit statusImageChanged(id, status);
    return true;
}

std::optional<LineStatus> MainForm::StatusImage(int id) const {
    auto it = statusShown_.find(id);
    if (it == statusShown_.end()) return std::nullopt;
    return it->second;
}

}  // namespace gui
