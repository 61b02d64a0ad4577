// A window's layout as data: one row a control, in 96-DPI client pixels,
// each naming the component it shows. A backend creates the native controls
// from the rows, in their order, which is the tab order.
#pragma once

#include "controls/ComboBox.h"
#include "controls/Components.h"
#include "controls/Peers.h"

namespace kvl {

enum class ControlKind { Label, BoldLabel, ClickLabel, ComboBox, TrackBar, Button, Image };

struct ControlLayout {
    const char* name;
    ControlKind kind;
    int left, top, width, height;
    Label* label = nullptr;
    ComboBox* comboBox = nullptr;
    TrackBar* trackBar = nullptr;
    Button* button = nullptr;
    TrayIconKind image = TrayIconKind::Application;  // the picture an Image row holds
};

}  // namespace kvl
