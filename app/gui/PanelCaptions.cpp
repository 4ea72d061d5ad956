#include "app/gui/PanelCaptions.h"

#include <QWidget>

#include "app/FormIds.h"
#include "app/ViewCommandTexts.h"
#include "app/gui/FormTemplate.h"
#include "app/gui/GuiTexts.h"
#include "app/gui/MainForm.h"

namespace gui {
namespace {

QString CaptionQString(const BilingualText& text, Language language) { return QString::fromUtf8(text.In(language)); }

// Line 1's caption of a mode radio, as the view's language switch sets it.
QString ModeCaption(OperationMode mode, Language language) {
    const int id = form_id::ModeRadio(0, mode);
    // Linear search; the first entry with this id and a non-null text in the language wins.
    for (const CaptionText& caption : kLanguageCaptions) {
        if (caption.id == id && caption.text.In(language) != nullptr) return CaptionQString(caption.text, language);
    }
    // An empty result makes the caller skip the radio, so it keeps the text it had.
    return {};
}

void SetCaption(MainForm& form, int id, const QString& caption, const QString& tip) {
    form.SetControlText(id, caption);
    // The tooltip goes only to a control that exists; SetControlText already ignores unknown ids.
    if (QWidget* widget = form.Control(id)) widget->setToolTip(tip);
}

}  // namespace

void SetPanelCaptions(MainForm& form, Language language) {
    for (int line = 0; line < form_id::kLines; ++line) {
        const int number = line + 1;
        SetCaption(form, form_id::StartButton(line), CaptionQString(kStartCaption, language),
                   CaptionQString(kStartTip, language).arg(number));
        SetCaption(form, form_id::StopButton(line), CaptionQString(kStopCaption, language),
                   CaptionQString(kStopTip, language).arg(number));
        SetCaption(form, form_id::BindButton(line), CaptionQString(kBindCaption, language),
                   CaptionQString(kBindTip, language).arg(number));
        if (QWidget* label = form.Control(LineNumberLabel(line)))
            label->setToolTip(CaptionQString(kLineNumberTip, language).arg(number));
        for (OperationMode mode : {OperationMode::Download, OperationMode::BackupNv, OperationMode::RestoreNv}) {
            const QString caption = ModeCaption(mode, language);
            if (!caption.isEmpty()) form.SetControlText(form_id::ModeRadio(line, mode), caption);
        }
    }
}

}  // namespace gui
