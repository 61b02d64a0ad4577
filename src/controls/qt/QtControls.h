// The rows of a window's layout as Qt widgets: labels, combo boxes, sliders,
// buttons and icon holders. Each is the peer of its component and turns the
// widget's signals into the component's events.
#pragma once

#include <QFont>
#include <QIcon>

#include <memory>
#include <vector>

#include "controls/Layout.h"
#include "controls/ShellClient.h"
#include "controls/WindowDescription.h"

class QWidget;

namespace kvl::qt {

// The rows were measured in the narrow face the layout was drawn with; the
// desktop's face is often wider. The largest size up to the layout's at
// which every label's first text fits its row keeps labels off the controls
// beside them.
QFont FittingFont(QFont font, const std::vector<ControlLayout>& rows);

// Ties each box and slider to the label that names it, the one on its line
// to its left (the label's buddy): screen readers say the label with it.
void TieLabels(QWidget* window);

class ChildControls {
public:
    ChildControls() = default;
    ~ChildControls() { Clear(); }
    ChildControls(const ChildControls&) = delete;
    ChildControls& operator=(const ChildControls&) = delete;

    // The widget of `row` in `parent`, at its place and in the font of its
    // kind; false for a kind it does not know or a row without its component.
    bool Make(const ControlLayout& row, QWidget* parent, const QFont& font, const QFont& bold,
              const IconsByKind<QIcon>& icons, IEventGuard& guard);
    // The peers detach from their components; the widgets go with their parent.
    void Clear() noexcept;

private:
    std::vector<std::unique_ptr<ITextPeer>> labels_;
    std::vector<std::unique_ptr<IComboBoxPeer>> combos_;
    std::vector<std::unique_ptr<ITrackBarPeer>> sliders_;
};

}  // namespace kvl::qt
