#pragma once
#include <vector>

#include "app/gui/FormTemplate.h"

// Where every control of the form goes when the station shows 1 to 8 line panels.
// One panel is the original form plus line 1's binding and stop buttons. With more, the panels of lines 2 to n are rows
// below line 1's row (everything under it moves down), and a column right of the
// rows gives each shown line its start and stop buttons, mode radios and binding
// button; line 1 keeps its START button and mode radios where the form has them.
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
inline constexpr int kPanelPitchDlu = 14;

int ClampVisibleLines(int visibleLines);
FormGeometry LayoutForm(int visibleLines);

}  // namespace gui
