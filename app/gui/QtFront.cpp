/*
 * Implements Front on the Qt form by wrapping every dialog and control update in a lambda handed
 * to calls_, so it runs on the interface thread. Each query passes Run a default answer matching a
 * dismissed dialog: the escape answer, no path, false or nothing. Dialogs take the frame as parent
 * only while it is visible, and emit modalOpening just before they block in exec(). The close-box
 * flag is an atomic written and read directly, without calls_.
 */
#include "app/gui/QtFront.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

#include "app/FormIds.h"
#include "app/gui/AutoDismiss.h"
#include "app/gui/CMainFrame.h"
#include "app/gui/MainForm.h"

namespace gui {
namespace {

// The size is passed explicitly, so the whole std::string is converted, embedded NUL bytes
// included.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information: return QMessageBox::Information;
        case MessageIcon::Warning: return QMessageBox::Warning;
        case MessageIcon::Error: return QMessageBox::Critical;
        case MessageIcon::Question: return QMessageBox::Question;
        // None and any value outside the enum fall through to NoIcon.
        case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ToQtButton(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Ok: return QMessageBox::Ok;
        case MessageAnswer::Cancel: return QMessageBox::Cancel;
        case MessageAnswer::Yes: return QMessageBox::Yes;
        case MessageAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons ToQtButtons(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok: return QMessageBox::Ok;
        case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// What closing the box without a button means: Cancel where there is one, else No,
// else OK.
MessageAnswer EscapeAnswer(MessageButtons buttons) {
    // YesNo has no Cancel, so it maps to No; Ok alone maps to Ok.
    switch (buttons) {
        case MessageButtons::Ok: return MessageAnswer::Ok;
        case MessageButtons::OkCancel:
        case MessageButtons::YesNoCancel: return MessageAnswer::Cancel;
        case MessageButtons::YesNo: return MessageAnswer::No;
    }
    return MessageAnswer::Ok;
}

}  // namespace

QtFront::QtFront(CMainFrame& frame, QObject* parent)
    : QObject(parent), frame_(frame), form_(*frame.Form()), calls_(this) {
    setObjectName(QStringLiteral("QtFront"));
}

// Releases threads still waiting in calls_ before the members they would use are destroyed.
QtFront::~QtFront() { calls_.Detach(); }

// ---- message boxes and dialogs ----

MessageAnswer QtFront::ShowMessageBox(const MessageRequest& request) {
    // The request is copied into the lambda; the escape answer is the default.
    return calls_.Run([this, request] { return ShowMessageBoxHere(request); }, EscapeAnswer(request.buttons));
}

MessageAnswer QtFront::ShowMessageBoxHere(const MessageRequest& request) {
    QMessageBox box(ToQtIcon(request.icon), FromUtf8(request.caption), FromUtf8(request.text),
                    ToQtButtons(request.buttons), frame_.isVisible() ? &frame_ : nullptr);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setDefaultButton(ToQtButton(request.defaultAnswer));
    // Emitted before ArmAutoDismiss and exec(), while listeners can still act before the nested
    // loop blocks.
    emit modalOpening(QStringLiteral("MessageBox"));
    ArmAutoDismiss(box);
    box.exec();
    // Closing with Escape or the title bar leaves clickedButton null, and standardButton gives
    // NoButton, so the default branch applies.
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok: return MessageAnswer::Ok;
        case QMessageBox::Cancel: return MessageAnswer::Cancel;
        case QMessageBox::Yes: return MessageAnswer::Yes;
        case QMessageBox::No: return MessageAnswer::No;
        default: break;
    }
    return EscapeAnswer(request.buttons);
}

QStringList QtFront::NameFilters(const std::string& filter) {
    // "Description | patterns | Description | patterns ||"
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            if (p.isEmpty()) continue;
            patterns << p;
            // Case variants are added only when they differ, and the duplicates that are left go
            // below.
            if (p.toLower() != p) patterns << p.toLower();
            if (p.toUpper() != p) patterns << p.toUpper();
        }
        if (description.isEmpty() && patterns.isEmpty()) continue;
        patterns.removeDuplicates();
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

std::optional<std::string> QtFront::ShowFileDialog(const FileDialogRequest& request) {
    return calls_.Run([this, request] { return ShowFileDialogHere(request); }, std::optional<std::string>{});
}

std::optional<std::string> QtFront::ShowFileDialogHere(const FileDialogRequest& request) {
    QFileDialog dialog(frame_.isVisible() ? &frame_ : nullptr, FromUtf8(request.title));
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const bool save = request.kind == FileDialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Open mode accepts only an existing file, while save accepts any name.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    QString suffix = FromUtf8(request.defaultExtension);
    // "x.csv" as the default extension means "csv".
    if (const qsizetype dot = suffix.lastIndexOf(QLatin1Char('.')); dot >= 0) suffix = suffix.mid(dot + 1);
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    if (!request.proposedName.empty()) dialog.selectFile(FromUtf8(request.proposedName));
    emit modalOpening(QStringLiteral("FileDialog"));
    // Rejection or an empty selection gives nullopt, the same result as the default passed to Run.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    QString chosen = dialog.selectedFiles().first();
    // A file saved under a name typed without an extension gets the default one, however
    // the name reached the dialog.
    if (save && !suffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) chosen += QLatin1Char('.') + suffix;
    return ToUtf8(chosen);
}

std::optional<std::string> QtFront::ShowFolderDialog(const FolderDialogRequest& request) {
    return calls_.Run([this, request] { return ShowFolderDialogHere(request); }, std::optional<std::string>{});
}

std::optional<std::string> QtFront::ShowFolderDialogHere(const FolderDialogRequest& request) {
    QFileDialog dialog(frame_.isVisible() ? &frame_ : nullptr, FromUtf8(request.title));
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    emit modalOpening(QStringLiteral("FolderDialog"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ToUtf8(dialog.selectedFiles().first());
}

// ---- control updates ----

void QtFront::SetControlText(int id, const std::string& text) {
    calls_.RunVoid([this, id, text] { form_.SetControlText(id, FromUtf8(text)); });
}

void QtFront::SetControlEnabled(int id, bool enabled) {
    calls_.RunVoid([this, id, enabled] {
        form_.SetControlEnabled(id, enabled);
        // The binding buttons change settings: they follow SW Directory, which is
        // enabled only while no line runs.
        if (id == form_id::kSwDirectoryButton)
            for (int bind : form_id::kBindButtons) form_.SetControlEnabled(bind, enabled);
    });
}

void QtFront::SetProgressRange(int id, int low, int high) {
    calls_.RunVoid([this, id, low, high] {
        if (auto* bar = form_.ControlAs<QProgressBar>(id)) bar->setRange(low, high);
    });
}

void QtFront::SetProgressPosition(int id, int position) {
    calls_.RunVoid([this, id, position] {
        if (auto* bar = form_.ControlAs<QProgressBar>(id))
            bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    });
}

bool QtFront::SetStatusImage(int id, LineStatus status) {
    return calls_.Run([this, id, status] { return form_.SetStatusImage(id, status); }, false);
}

// The flag is set directly on the atomic without calls_, so any thread may set it.
void QtFront::SetCloseBoxEnabled(bool enabled) { closeBoxEnabled_ = enabled; }

std::optional<std::string> QtFront::ControlText(int id) {
    return calls_.Run(
        [this, id]() -> std::optional<std::string> {
            // An unknown id gives nothing, which tells a missing control apart from an empty
            // caption.
            if (form_.Control(id) == nullptr) return std::nullopt;
            return ToUtf8(form_.ControlText(id));
        },
        std::optional<std::string>{});
}

std::optional<bool> QtFront::ControlChecked(int id) {
    return calls_.Run(
        [this, id]() -> std::optional<bool> {
            // Controls that are not buttons give nothing instead of false.
            if (form_.ControlAs<QAbstractButton>(id) == nullptr) return std::nullopt;
            return form_.ControlChecked(id);
        },
        std::optional<bool>{});
}

}  // namespace gui
