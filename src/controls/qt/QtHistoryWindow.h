// The history window on Qt: a top-level window of its own, the native half
// of a HistoryWindow, with the graph of the load on top and the activations
// as a list below it, which screen readers read item by item. A close hides
// it; the program goes on.
#pragma once

#include <QIcon>

#include <memory>

#include "controls/HistoryWindow.h"

class QListWidget;
class QWidget;

namespace kvl::qt {

class HistoryFrame;
class HistoryGraph;

class HistoryPeer final : public IHistoryPeer {
public:
    // Hidden until the component shows it. The component outlives the peer.
    HistoryPeer(HistoryWindow& component, const QIcon& icon);
    // Detaches from the component; the window goes with it.
    ~HistoryPeer() override;
    HistoryPeer(const HistoryPeer&) = delete;
    HistoryPeer& operator=(const HistoryPeer&) = delete;

    void Show() override;
    bool Visible() const override;
    // While hidden it costs nothing: the component keeps the picture, and
    // the next Show puts it into the widgets.
    void Draw(const HistoryPicture& picture) override;

    // The window, once it was shown; none before.
    QWidget* Widget() const noexcept;

private:
    void Make();
    void Apply(const HistoryPicture& picture);

    HistoryWindow& component_;
    QIcon icon_;
    std::unique_ptr<HistoryFrame> window_;
    HistoryGraph* graph_ = nullptr;
    QListWidget* list_ = nullptr;
    bool stale_ = true;  // the widgets do not show the component's picture
    bool placed_ = false;
};

}  // namespace kvl::qt
