// A small window of its own that shows what the program measured and did in
// the last minutes: a graph of the load, with the thresholds and the side in
// force, and the activations as lines of text, newest first. Its owner gives
// it a picture for each redraw, only while it is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/SystemPorts.h"

namespace kvl {

// Which side's scheme was in force at a point of the graph.
enum class HistorySide : std::uint8_t { None, Low, High };

struct HistoryPicture {
    // The span the graph covers, ending now.
    static constexpr int kSpanSeconds = 600;
    struct Point {
        float secondsAgo;        // 0 (now) to kSpanSeconds
        std::int32_t load;       // percent, 0 to 100
        std::int32_t low, high;  // the thresholds of the set in force then, percent
        HistorySide side;        // the side in force after the check
    };
    std::vector<Point> points;       // one a check, oldest first
    std::vector<float> activations;  // seconds ago of each activation in the span, oldest first
    std::vector<std::string> lines;  // the activations as text, newest first
};

class IHistoryPeer {
public:
    virtual ~IHistoryPeer() = default;
    // Brings the window up (or to the front when it is up already).
    virtual void Show() = 0;
    virtual bool Visible() const = 0;
    virtual void Draw(const HistoryPicture& picture) = 0;
};

class HistoryWindow : NonCopyable {
public:
    static constexpr char kTitle[] = "History - Korvalune Power Control";
    // 96-DPI pixels: the graph on top, the lines below it.
    static constexpr int kClientWidth = 480, kClientHeight = 360;

    // Shows it; the owner's OnShow gives the first picture before it appears.
    void Show() {
        if (OnShow) OnShow();
        if (peer_) peer_->Show();
    }
    bool Visible() const { return peer_ && peer_->Visible(); }
    // Redraws it with `picture`, while it is shown; kept for a peer attached later.
    void Draw(HistoryPicture picture) {
        picture_ = std::move(picture);
        if (peer_) peer_->Draw(picture_);
    }
    const HistoryPicture& Picture() const noexcept { return picture_; }
    void SetPeer(IHistoryPeer* peer) {
        peer_ = peer;
        if (peer_) peer_->Draw(picture_);
    }
    std::function<void()> OnShow;

private:
    HistoryPicture picture_;
    IHistoryPeer* peer_ = nullptr;
};

}  // namespace kvl
