#include "controls/qt/QtHistoryWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "controls/qt/QtText.h"

namespace kvl::qt {
namespace {

constexpr int kSpanMinutes = HistoryPicture::kSpanSeconds / 60;

// A colour of the palette laid lightly over the graph's ground, so that the
// load and the thresholds stay readable on it, in a light or a dark scheme.
QColor Over(const QColor& ground, const QColor& tint, double amount) {
    return QColor::fromRgbF(static_cast<float>(ground.redF() + (tint.redF() - ground.redF()) * amount),
                            static_cast<float>(ground.greenF() + (tint.greenF() - ground.greenF()) * amount),
                            static_cast<float>(ground.blueF() + (tint.blueF() - ground.blueF()) * amount));
}

}  // namespace

// Esc closes it as the title bar's button does, and a close only hides it:
// the tray menu opens it again.
class HistoryFrame final : public QWidget {
public:
    HistoryFrame() : QWidget(nullptr, Qt::Window) {
        // Whatever the application's rule for its last window, this one's
        // close ends nothing.
        setAttribute(Qt::WA_QuitOnClose, false);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// The last span of the load, one point a check, over the side that was in
// force, with the thresholds of the set in force and a mark at each
// activation; what it paints is only what it was last given.
class HistoryGraph final : public QWidget {
public:
    explicit HistoryGraph(QWidget* parent) : QWidget(parent) {
        setAccessibleName(QStringLiteral("CPU load"));
        setMinimumHeight(120);
        SetPicture({});
    }
    void SetPicture(const HistoryPicture& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF Plot() const;
    double X(const QRectF& plot, float secondsAgo) const {
        const float ago = std::clamp(secondsAgo, 0.0f, static_cast<float>(HistoryPicture::kSpanSeconds));
        return plot.right() - plot.width() * ago / HistoryPicture::kSpanSeconds;
    }
    static double Y(const QRectF& plot, std::int32_t percent) {
        return plot.bottom() - plot.height() * std::clamp(percent, 0, 100) / 100.0;
    }
    // The thresholds as steps: each point's value holds until the next check.
    QPainterPath Steps(const QRectF& plot, std::int32_t HistoryPicture::Point::*threshold) const;

    std::vector<HistoryPicture::Point> points_;
    std::vector<float> activations_;
};

void HistoryGraph::SetPicture(const HistoryPicture& picture) {
    points_ = picture.points;
    activations_ = picture.activations;
    // What a screen reader says of the picture, as the eye takes it in.
    QString said = QStringLiteral("The last %1 minutes: ").arg(kSpanMinutes);
    if (points_.empty()) {
        said += QStringLiteral("no measurement yet.");
    } else {
        const HistoryPicture::Point& now = points_.back();
        const std::size_t marks = activations_.size();
        said += QStringLiteral("load now %1%, low threshold %2%, high threshold %3%; %4 %5.")
                    .arg(now.load)
                    .arg(now.low)
                    .arg(now.high)
                    .arg(marks)
                    .arg(marks == 1 ? QStringLiteral("activation") : QStringLiteral("activations"));
    }
    setAccessibleDescription(said);
    update();
}

QRectF HistoryGraph::Plot() const {
    const QFontMetricsF metrics(font());
    const double left = metrics.horizontalAdvance(QStringLiteral("100%")) + 6;
    const double top = metrics.height() / 2 + 2;
    const double bottom = metrics.height() + 4;
    return QRectF(rect()).adjusted(left, top, -8, -bottom);
}

QPainterPath HistoryGraph::Steps(const QRectF& plot, std::int32_t HistoryPicture::Point::*threshold) const {
    QPainterPath path;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const double from = X(plot, points_[i].secondsAgo);
        const double to = i + 1 < points_.size() ? X(plot, points_[i + 1].secondsAgo) : plot.right();
        const double y = Y(plot, points_[i].*threshold);
        if (i == 0)
            path.moveTo(from, y);
        else
            path.lineTo(from, y);
        path.lineTo(to, y);
    }
    return path;
}

void HistoryGraph::paintEvent(QPaintEvent*) {
    const QPalette& colours = palette();
    const QColor ground = colours.color(QPalette::Base);
    const QColor ink = colours.color(QPalette::Text);
    const QColor accent = colours.color(QPalette::Highlight);
    const QRectF plot = Plot();

    QPainter painter(this);
    painter.fillRect(rect(), colours.color(QPalette::Window));
    painter.fillRect(plot, ground);

    // The side in force from each check to the next; before the first
    // check nothing is known.
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (points_[i].side == HistorySide::None) continue;
        const double from = X(plot, points_[i].secondsAgo);
        const double to = i + 1 < points_.size() ? X(plot, points_[i + 1].secondsAgo) : plot.right();
        const QColor shade =
            points_[i].side == HistorySide::High ? Over(ground, accent, 0.28) : Over(ground, ink, 0.12);
        painter.fillRect(QRectF(QPointF(from, plot.top()), QPointF(to, plot.bottom())), shade);
    }

    painter.setPen(QPen(Over(ground, ink, 0.15), 0));
    for (int percent = 25; percent < 100; percent += 25)
        painter.drawLine(QPointF(plot.left(), Y(plot, percent)), QPointF(plot.right(), Y(plot, percent)));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    painter.setClipRect(plot);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Over(ground, ink, 0.55), 1.5, Qt::DashLine));
    painter.drawPath(Steps(plot, &HistoryPicture::Point::low));
    painter.setPen(QPen(accent, 1.5, Qt::DashLine));
    painter.drawPath(Steps(plot, &HistoryPicture::Point::high));

    painter.setPen(QPen(ink, 1.5));
    if (points_.size() == 1) {
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(X(plot, points_[0].secondsAgo), Y(plot, points_[0].load)), 2.0, 2.0);
    } else if (!points_.empty()) {
        QPolygonF load;
        for (const HistoryPicture::Point& p : points_)
            load << QPointF(X(plot, p.secondsAgo), Y(plot, p.load));
        painter.drawPolyline(load);
    }
    painter.restore();

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colours.color(QPalette::Mid), 0));
    painter.drawRect(plot);
    // Over the frame: an activation just now is at its right edge.
    painter.setPen(QPen(ink, 0));
    for (float ago : activations_) {
        const double x = std::round(X(plot, ago));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }

    painter.setPen(colours.color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    const double left = plot.left() - 4;
    painter.drawText(QRectF(0, plot.top() - metrics.height() / 2, left, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("100%"));
    painter.drawText(QRectF(0, plot.bottom() - metrics.height() / 2, left, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0%"));
    const QRectF under(plot.left(), plot.bottom() + 2, plot.width(), metrics.height());
    painter.drawText(under, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("%1 min ago").arg(kSpanMinutes));
    painter.drawText(under, Qt::AlignRight | Qt::AlignTop, QStringLiteral("now"));
}

namespace {

// Screen readers hear the window as a window and the graph as a chart,
// rather than as plain panes.
QAccessibleInterface* HistoryAccessible(const QString&, QObject* object) {
    if (auto* frame = dynamic_cast<HistoryFrame*>(object))
        return new QAccessibleWidget(frame, QAccessible::Window);
    if (auto* graph = dynamic_cast<HistoryGraph*>(object))
        return new QAccessibleWidget(graph, QAccessible::Chart);
    return nullptr;
}

}  // namespace

HistoryPeer::HistoryPeer(HistoryWindow& component, const QIcon& icon) : component_(component), icon_(icon) {
    component_.SetPeer(this);
}

// The widgets are made at the first showing: until then the window costs
// nothing but the peer.
void HistoryPeer::Make() {
    if (window_) return;
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(&HistoryAccessible);
        return true;
    }();
    window_ = std::make_unique<HistoryFrame>();
    window_->setWindowTitle(QString::fromUtf8(HistoryWindow::kTitle));
    window_->setWindowIcon(icon_);
    window_->resize(HistoryWindow::kClientWidth, HistoryWindow::kClientHeight);
    window_->setMinimumSize(HistoryWindow::kClientWidth / 2, HistoryWindow::kClientHeight / 2);

    auto* layout = new QVBoxLayout(window_.get());
    graph_ = new HistoryGraph(window_.get());
    list_ = new QListWidget(window_.get());
    list_->setAccessibleName(QStringLiteral("Activations, newest first"));
    list_->setUniformItemSizes(true);
    layout->addWidget(graph_, 3);
    layout->addWidget(list_, 2);
    window_->setFocusProxy(list_);
}

HistoryPeer::~HistoryPeer() {
    component_.SetPeer(nullptr);
}

QWidget* HistoryPeer::Widget() const noexcept {
    return window_.get();
}

bool HistoryPeer::Visible() const {
    return window_ && window_->isVisible();
}

void HistoryPeer::Draw(const HistoryPicture& picture) {
    if (!Visible()) {
        stale_ = true;
        return;
    }
    Apply(picture);
}

// The list is made again only when its lines changed, and the reader's place
// stays on the line it was on: a redraw at each check leaves it alone.
void HistoryPeer::Apply(const HistoryPicture& picture) {
    stale_ = false;
    graph_->SetPicture(picture);
    const auto& lines = picture.lines;
    bool same = static_cast<std::size_t>(list_->count()) == lines.size();
    for (std::size_t i = 0; same && i < lines.size(); ++i)
        same = list_->item(static_cast<int>(i))->text() == ToQt(lines[i]);
    if (same) return;
    const QListWidgetItem* current = list_->currentItem();
    const QString was = current != nullptr ? current->text() : QString();
    list_->clear();
    for (const std::string& line : lines) list_->addItem(ToQt(line));
    if (list_->count() == 0) return;
    const QList<QListWidgetItem*> found =
        was.isEmpty() ? QList<QListWidgetItem*>() : list_->findItems(was, Qt::MatchExactly);
    // The reader's place, which a draw selects nothing with.
    list_->setCurrentItem(found.isEmpty() ? list_->item(0) : found.first(), QItemSelectionModel::NoUpdate);
}

void HistoryPeer::Show() {
    Make();
    if (stale_) Apply(component_.Picture());
    // Centred on the screen's work area the first time, as the main window is.
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window_->move(screen->availableGeometry().center() -
                          QPoint(window_->width() / 2, window_->height() / 2));
    }
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
    list_->setFocus();
}

}  // namespace kvl::qt
