#include "app/gui/PanelLayout.h"

#include <algorithm>
#include <map>

namespace gui {
namespace {

using namespace form_id;

// The bottom of line 1's row: template controls below it move down with extra rows.
constexpr int kFirstRowBottomDlu = 22;

// A slot of a panel row: left edge and width.
struct RowSlot {
    int x;
    int width;
};

// The row of one panel when more than one is shown: the line number, the boxes a
// little narrower than the template's, the status (as wide as the one-panel form's),
// the card's live state, START, STOP, the three mode radios and Bind. Widths hold the
// longer caption of the two languages with a few pixels to spare (the message box and
// the card state elide what does not fit); the row ends within a 1280-pixel screen.
constexpr RowSlot kRowNumber{2, 9};
constexpr RowSlot kRowPort{12, 31};
constexpr RowSlot kRowPhone{45, 70};
constexpr RowSlot kRowProgress{117, 34};
constexpr RowSlot kRowProgressText{153, 26};
constexpr RowSlot kRowMessage{181, 112};
constexpr RowSlot kRowStatus{295, 50};
constexpr RowSlot kRowCardState{347, 34};
constexpr RowSlot kRowStart{383, 36};
constexpr RowSlot kRowStop{421, 33};
constexpr RowSlot kRowDownload{457, 43};
constexpr RowSlot kRowBackup{501, 46};
constexpr RowSlot kRowRestore{548, 47};
constexpr RowSlot kRowBind{597, 24};
constexpr int kRowFormWidth = kRowBind.x + kRowBind.width + 6;
// Boxes as the template's; the status and the buttons a unit taller (the status is
// drawn 26 pixels high, Chinese captions need it), radios as tall as the boxes.
constexpr int kRowBoxHeight = 12;
constexpr int kRowButtonHeight = 13;
constexpr int kRowStatusHeight = 13;

// The one-panel form: the message box gives the wider status the room it needs, and the
// card's live state goes below the status, above the mode radios.
constexpr DluRect kOneMessage{264, 8, 148, 12};
constexpr DluRect kOneStatus{414, 8, 50, 13};
constexpr DluRect kOneCardState{414, 22, 50, 8};
constexpr DluRect kOneNumber{0, 8, 7, 12};

static_assert(kRowButtonHeight < kPanelPitchDlu, "the buttons of two rows must not touch");

DluRect InRow(RowSlot slot, int y, int height) { return DluRect{slot.x, y, slot.width, height}; }

}  // namespace

int ClampVisibleLines(int visibleLines) { return std::clamp(visibleLines, 1, kMaxVisibleLines); }

FormGeometry LayoutForm(int visibleLines) {
    const int shown = ClampVisibleLines(visibleLines);
    const int shift = kPanelPitchDlu * (shown - 1);

    std::map<int, PlacedControl> placed;
    for (const ControlTemplate& c : FormControls()) {
        DluRect rect = c.rect;
        if (c.visible && rect.y >= kFirstRowBottomDlu) rect.y += shift;
        placed[c.id] = PlacedControl{c.id, rect, c.visible};
    }
    auto place = [&placed](int id, DluRect rect) { placed[id] = PlacedControl{id, rect, true}; };

    FormGeometry geometry;
    if (shown == 1) {
        // The free spots of the original form: between the mode radios and START for
        // the binding button, below START for line 1's stop button (the template
        // hides it, which leaves the operator no way to stop a download).
        place(BindButton(0), DluRect{393, 73, 59, 13});
        place(StopButton(0), DluRect{393, 121, 59, 13});
        place(MessageBox(0), kOneMessage);
        place(StatusImage(0), kOneStatus);
        place(CardState(0), kOneCardState);
        place(LineNumberLabel(0), kOneNumber);
    } else {
        // Every shown line, line 1 included, gets one row of the same controls; line
        // 1's tall START and its radios leave the template's spots for its row.
        geometry.widthDlu = kRowFormWidth;
        const int top = FindControlTemplate(PortBox(0))->rect.y;
        for (int line = 0; line < shown; ++line) {
            const int y = top + kPanelPitchDlu * line;
            place(LineNumberLabel(line), InRow(kRowNumber, y, kRowBoxHeight));
            place(PortBox(line), InRow(kRowPort, y, kRowBoxHeight));
            place(PhoneBox(line), InRow(kRowPhone, y, kRowBoxHeight));
            place(ProgressBar(line), InRow(kRowProgress, y, kRowBoxHeight));
            place(ProgressText(line), InRow(kRowProgressText, y + 2, kRowBoxHeight - 2));
            place(MessageBox(line), InRow(kRowMessage, y, kRowBoxHeight));
            place(StatusImage(line), InRow(kRowStatus, y, kRowStatusHeight));
            place(CardState(line), InRow(kRowCardState, y, kRowBoxHeight));
            place(StartButton(line), InRow(kRowStart, y, kRowButtonHeight));
            place(StopButton(line), InRow(kRowStop, y, kRowButtonHeight));
            place(ModeRadio(line, OperationMode::Download), InRow(kRowDownload, y, kRowBoxHeight));
            place(ModeRadio(line, OperationMode::BackupNv), InRow(kRowBackup, y, kRowBoxHeight));
            place(ModeRadio(line, OperationMode::RestoreNv), InRow(kRowRestore, y, kRowBoxHeight));
            place(BindButton(line), InRow(kRowBind, y, kRowButtonHeight));
        }
    }
    geometry.heightDlu = kFormHeightDlu + shift;

    for (const ControlTemplate& c : FormControls()) geometry.controls.push_back(placed[c.id]);
    return geometry;
}

}  // namespace gui
