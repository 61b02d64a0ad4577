#include "controls/qt/QtControls.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>

#include <functional>

#include "controls/qt/QtText.h"

namespace kvl::qt {
namespace {

constexpr int kFontPixels = 11;  // the layout's 8-point font at 96 DPI
constexpr int kLeastFontPixels = 8;

// Labels size themselves to their text, keeping their top left corner.
class LabelPeer : public ITextPeer {
public:
    LabelPeer(Label& label, QLabel* widget) : label_(label), widget_(widget) { label_.SetPeer(this); }
    ~LabelPeer() override { label_.SetPeer(nullptr); }
    void SetText(std::string_view text) override {
        widget_->setText(ToQt(text));
        widget_->adjustSize();
    }
    void SetVisible(bool visible) override { widget_->setVisible(visible); }

private:
    Label& label_;
    QLabel* widget_;
};

// A label that raises its component's click when the mouse button is
// released over it.
class ClickableLabel final : public QLabel {
public:
    ClickableLabel(QWidget* parent, std::function<void()> click) : QLabel(parent), click_(std::move(click)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click_();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> click_;
};

class ComboPeer final : public IComboBoxPeer {
public:
    ComboPeer(ComboBox& box, QComboBox* widget, IEventGuard& guard) : box_(box), widget_(widget) {
        widget_->setEditable(true);
        widget_->setInsertPolicy(QComboBox::NoInsert);
        box_.SetPeer(this);
        QObject::connect(widget_, QOverload<int>::of(&QComboBox::activated), widget_,
                         [this, &guard](int index) { guard.Call([&] { box_.UserPicked(index); }); });
        QObject::connect(
            widget_->lineEdit(), &QLineEdit::textEdited, widget_,
            [this, &guard](const QString& text) { guard.Call([&] { box_.UserTyped(text.toStdString()); }); });
    }
    ~ComboPeer() override { box_.SetPeer(nullptr); }
    void AddItem(const std::string& text) override {
        const QSignalBlocker block(widget_);
        const QString edit = widget_->currentText();
        const int index = widget_->currentIndex();
        widget_->addItem(ToQt(text));
        if (index < 0) {  // the first item does not select itself
            widget_->setCurrentIndex(-1);
            widget_->setEditText(edit);
        }
    }
    void SetItemIndex(int index) override {
        const QSignalBlocker block(widget_);
        if (index >= 0) {
            widget_->setCurrentIndex(index);
            return;
        }
        const QString edit = widget_->currentText();
        widget_->setCurrentIndex(-1);
        widget_->setEditText(edit);
    }
    void SetText(const std::string& text) override {
        const QSignalBlocker block(widget_);
        widget_->setEditText(ToQt(text));
    }
    void SetVisible(bool visible) override { widget_->setVisible(visible); }

private:
    ComboBox& box_;
    QComboBox* widget_;
};

class SliderPeer final : public ITrackBarPeer {
public:
    SliderPeer(TrackBar& bar, QSlider* widget, IEventGuard& guard) : bar_(bar), widget_(widget) {
        widget_->setRange(bar.Min, bar.Max);
        widget_->setPageStep(bar.PageSize);
        widget_->setSingleStep(TrackBar::LineSize);
        widget_->setTickInterval(bar.Frequency);
        widget_->setTickPosition(QSlider::TicksBelow);
        bar_.SetPeer(this);
        QObject::connect(widget_, &QSlider::valueChanged, widget_,
                         [this, &guard](int value) { guard.Call([&] { bar_.UserMoved(value); }); });
    }
    ~SliderPeer() override { bar_.SetPeer(nullptr); }
    void SetPosition(int position) override {
        const QSignalBlocker block(widget_);
        widget_->setValue(position);
    }

private:
    TrackBar& bar_;
    QSlider* widget_;
};

}  // namespace

QFont FittingFont(QFont font, const std::vector<ControlLayout>& rows) {
    for (int pixels = kFontPixels; pixels >= kLeastFontPixels; --pixels) {
        font.setPixelSize(pixels);
        QFont bold = font;
        bold.setBold(true);
        const QFontMetrics plain(font), heavy(bold);
        bool fits = true;
        for (const ControlLayout& row : rows) {
            if (row.label == nullptr) continue;
            const QFontMetrics& metrics = row.kind == ControlKind::BoldLabel ? heavy : plain;
            if (metrics.horizontalAdvance(ToQt(row.label->Caption())) > row.width + 2) fits = false;
        }
        if (fits) break;
    }
    return font;
}

bool ChildControls::Make(const ControlLayout& row, QWidget* parent, const QFont& font, const QFont& bold,
                         const IconsByKind<QIcon>& icons, IEventGuard& guard) {
    const QRect rect(row.left, row.top, row.width, row.height);
    switch (row.kind) {
        case ControlKind::Label:
        case ControlKind::BoldLabel:
        case ControlKind::ClickLabel: {
            if (row.label == nullptr) return false;
            Label* label = row.label;
            QLabel* widget =
                row.kind == ControlKind::ClickLabel
                    ? new ClickableLabel(parent, [&guard, label] { guard.Call([label] { label->Click(); }); })
                    : new QLabel(parent);
            widget->setObjectName(QString::fromLatin1(row.name));
            widget->setFont(row.kind == ControlKind::BoldLabel ? bold : font);
            widget->setGeometry(rect);
            widget->setTextFormat(Qt::PlainText);
            labels_.push_back(std::make_unique<LabelPeer>(*label, widget));
            return true;
        }
        case ControlKind::ComboBox: {
            if (row.comboBox == nullptr) return false;
            auto* widget = new QComboBox(parent);
            widget->setObjectName(QString::fromLatin1(row.name));
            widget->setFont(font);
            widget->setGeometry(rect);
            combos_.push_back(std::make_unique<ComboPeer>(*row.comboBox, widget, guard));
            return true;
        }
        case ControlKind::TrackBar: {
            if (row.trackBar == nullptr) return false;
            auto* widget = new QSlider(Qt::Horizontal, parent);
            widget->setObjectName(QString::fromLatin1(row.name));
            widget->setGeometry(rect);
            sliders_.push_back(std::make_unique<SliderPeer>(*row.trackBar, widget, guard));
            return true;
        }
        case ControlKind::Button: {
            if (row.button == nullptr) return false;
            Button* button = row.button;
            auto* widget = new QPushButton(ToQt(button->Caption()), parent);
            widget->setObjectName(QString::fromLatin1(row.name));
            widget->setFont(font);
            widget->setGeometry(rect);
            QObject::connect(widget, &QPushButton::clicked, widget,
                             [&guard, button] { guard.Call([button] { button->Click(); }); });
            return true;
        }
        case ControlKind::Image: {
            auto* widget = new QLabel(parent);
            widget->setObjectName(QString::fromLatin1(row.name));
            widget->setGeometry(rect);
            widget->setPixmap(icons[static_cast<int>(row.image)].pixmap(32, 32));
            return true;
        }
    }
    return false;
}

void TieLabels(QWidget* window) {
    const QList<QLabel*> labels = window->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* control : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QComboBox*>(control) == nullptr && qobject_cast<QSlider*>(control) == nullptr)
            continue;
        QLabel* nearest = nullptr;
        for (QLabel* label : labels) {
            const QRect at = label->geometry();
            if (at.top() != control->geometry().top() || at.right() >= control->geometry().left() ||
                label->text().trimmed().isEmpty())
                continue;
            if (nearest == nullptr || at.right() > nearest->geometry().right()) nearest = label;
        }
        if (nearest == nullptr) continue;
        nearest->setBuddy(control);  // which also gives a slider the label's words as its name
    }
}

void ChildControls::Clear() noexcept {
    labels_.clear();
    combos_.clear();
    sliders_.clear();
}

}  // namespace kvl::qt
