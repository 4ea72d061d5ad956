#pragma once
#include <vector>

#include "app/gui/FormTemplate.h"

// Where every control of the form goes when the station shows 1 to 8 line panels.
// One panel is the original form plus line 1's binding and stop buttons, its line
// number and its card's live state, with room for a wider status. With more, every
// shown line (line 1 included) gets one row: line number, port, phone, progress,
// message, status image, card state, START, STOP, its mode radios and Bind; the shared
// controls move down below the rows. Eight rows fit a 1280 × 800 screen.
namespace gui {

struct PlacedControl {
    int id = 0;
    DluRect rect;
    bool visible = false;
};

struct FormGeometry {
    int widthDlu = kFormWidthDlu;
    int heightDlu = kFormHeightDlu;
    std::vector<PlacedControl> controls;  // one entry per template control
};

inline constexpr int kMaxVisibleLines = form_id::kLines;
// Distance between two panel rows.
inline constexpr int kPanelPitchDlu = 15;

int ClampVisibleLines(int visibleLines);
FormGeometry LayoutForm(int visibleLines);

}  // namespace gui
