#include "controls/qt/QtShell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace kvl::qt {
namespace {

QString ToQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int kFontPixels = 11;  // the layout's 8-point font at 96 DPI
constexpr int kLeastFontPixels = 8;

// The rows were measured in the narrow face the layout was drawn with; the
// desktop's face is often wider. The largest size up to the layout's at
// which every label's first text fits its row keeps labels off the controls
// beside them.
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

// The owner's private message, posted to the window's queue.
class PrivateMessage final : public QEvent {
public:
    static QEvent::Type Kind() {
        static const int kind = QEvent::registerEventType();
        return static_cast<QEvent::Type>(kind);
    }
    explicit PrivateMessage(std::uint32_t msg) : QEvent(Kind()), msg_(msg) {}
    std::uint32_t Msg() const noexcept { return msg_; }

private:
    std::uint32_t msg_;
};

// Labels size themselves to their text, keeping their top left corner.
class LabelPeer : public ITextPeer {
public:
    LabelPeer(Label& label, QLabel* widget) : label_(label), widget_(widget) { label_.SetPeer(this); }
    ~LabelPeer() override { label_.SetPeer(nullptr); }
    void SetText(std::string_view text) override {
        widget_->setText(ToQt(text));
        widget_->adjustSize();
    }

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

class TimerPeer final : public ITimerPeer {
public:
    TimerPeer(Timer& timer, QObject* parent, IEventGuard& guard) : timer_(timer), qtimer_(parent) {
        QObject::connect(&qtimer_, &QTimer::timeout, parent,
                         [this, &guard] { guard.Call([&] { timer_.Fire(); }); });
        timer_.SetPeer(this);
    }
    ~TimerPeer() override { timer_.SetPeer(nullptr); }
    void Start(int intervalMs) override { qtimer_.start(intervalMs); }
    void Stop() override { qtimer_.stop(); }

private:
    Timer& timer_;
    QTimer qtimer_;
};

class MenuItemPeer final : public IMenuItemPeer {
public:
    MenuItemPeer(MenuItem& item, QAction* action, IEventGuard& guard) : item_(item), action_(action) {
        action_->setCheckable(item.ShowsCheck());
        action_->setChecked(item.Checked());
        item_.SetPeer(this);
        QObject::connect(action_, &QAction::triggered, action_,
                         [this, &guard] { guard.Call([&] { item_.Click(); }); });
    }
    ~MenuItemPeer() override { item_.SetPeer(nullptr); }
    void SetChecked(bool checked) override { action_->setChecked(checked); }
    void Sync() { action_->setChecked(item_.Checked()); }

private:
    MenuItem& item_;
    QAction* action_;
};

class TrayPeer final : public ITrayPeer {
public:
    TrayPeer(TrayIcon& tray, QSystemTrayIcon* widget, const QIcon* icons)
        : tray_(tray), widget_(widget), icons_(icons) {
        tray_.SetPeer(this);
    }
    ~TrayPeer() override { tray_.SetPeer(nullptr); }
    // What the tray already shows is not sent again: most ticks leave both as they are.
    void SetHint(std::string_view hint) override {
        if (hint == hint_) return;
        hint_.assign(hint.data(), hint.size());
        widget_->setToolTip(ToQt(hint));
    }
    void SetIcon(TrayIconKind icon) override {
        if (static_cast<int>(icon) == icon_) return;
        icon_ = static_cast<int>(icon);
        widget_->setIcon(icons_[static_cast<int>(icon)]);
    }

private:
    TrayIcon& tray_;
    QSystemTrayIcon* widget_;
    const QIcon* icons_;
    std::string hint_ = std::string(1, '\0');  // nothing shown yet
    int icon_ = -1;
};

}  // namespace

// The window: a close from its title bar or the keyboard goes to the owner.
class ShellWindow final : public QWidget {
public:
    ShellWindow(QtShell::Impl& shell) : shell_(shell) {}

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QtShell::Impl& shell_;
};

struct QtShell::Impl final : IEventGuard {
    QtShell& host;
    std::optional<WindowDescription> description;
    IShellClient* client = nullptr;
    std::unique_ptr<ShellWindow> window;
    QIcon icons[3];
    std::vector<std::unique_ptr<ITextPeer>> labels;
    std::vector<std::unique_ptr<ComboPeer>> combos;
    std::vector<std::unique_ptr<SliderPeer>> sliders;
    std::unique_ptr<QMenu> menu;
    std::vector<std::unique_ptr<MenuItemPeer>> menuItems;
    std::unique_ptr<QSystemTrayIcon> tray;
    std::unique_ptr<TrayPeer> trayPeer;
    std::unique_ptr<TimerPeer> timer;
    bool shownOnce = false;
    bool started = false;
    bool shutDown = false;
    bool ending = false;  // the end was asked for, maybe before the loop ran

    explicit Impl(QtShell& h) : host(h) {}

    bool Call(const std::function<void()>& handler) noexcept override {
        return client != nullptr && client->Call(handler);
    }

    bool Build();
    bool MakeControl(const ControlLayout& row, QFont& font, QFont& bold);
    void OnClose() {
        bool taken = true;
        if (client != nullptr) Call([&] { taken = client->SysCommand(kCloseCommand); });
        if (!taken && (client == nullptr || client->CloseQuery())) host.Terminate();
    }
    void OnPrivate(std::uint32_t msg) {
        if (client == nullptr) return;
        bool taken = false;
        const Message m{msg, 0, 0};
        Call([&] { taken = client->HookMessage(m); });
    }
    void Shutdown() {
        if (!started || shutDown) return;
        shutDown = true;
        timer.reset();
        Call([this] { client->Destroy(); });
        if (tray) tray->hide();
    }
    // The peers detach from their components before the widgets go.
    void Teardown() {
        Shutdown();
        timer.reset();
        trayPeer.reset();
        tray.reset();
        menuItems.clear();
        menu.reset();
        labels.clear();
        combos.clear();
        sliders.clear();
        window.reset();
        client = nullptr;
    }
};

void ShellWindow::closeEvent(QCloseEvent* event) {
    event->ignore();  // the owner decides; the window stays until the end
    shell_.OnClose();
}

bool ShellWindow::event(QEvent* event) {
    if (event->type() == PrivateMessage::Kind()) {
        shell_.OnPrivate(static_cast<PrivateMessage*>(event)->Msg());
        return true;
    }
    return QWidget::event(event);
}

bool QtShell::Impl::MakeControl(const ControlLayout& row, QFont& font, QFont& bold) {
    QWidget* parent = window.get();
    const QRect rect(row.left, row.top, row.width, row.height);
    IEventGuard& guard = *this;
    switch (row.kind) {
        case ControlKind::Label:
        case ControlKind::BoldLabel:
        case ControlKind::ClickLabel: {
            if (row.label == nullptr) return false;
            Label* label = row.label;
            QLabel* widget =
                row.kind == ControlKind::ClickLabel
                    ? new ClickableLabel(parent, [this, label] { Call([label] { label->Click(); }); })
                    : new QLabel(parent);
            widget->setObjectName(QString::fromLatin1(row.name));
            widget->setFont(row.kind == ControlKind::BoldLabel ? bold : font);
            widget->setGeometry(rect);
            widget->setTextFormat(Qt::PlainText);
            labels.push_back(std::make_unique<LabelPeer>(*label, widget));
            return true;
        }
        case ControlKind::ComboBox: {
            if (row.comboBox == nullptr) return false;
            auto* widget = new QComboBox(parent);
            widget->setObjectName(QString::fromLatin1(row.name));
            widget->setFont(font);
            widget->setGeometry(rect);
            combos.push_back(std::make_unique<ComboPeer>(*row.comboBox, widget, guard));
            return true;
        }
        case ControlKind::TrackBar: {
            if (row.trackBar == nullptr) return false;
            auto* widget = new QSlider(Qt::Horizontal, parent);
            widget->setObjectName(QString::fromLatin1(row.name));
            widget->setGeometry(rect);
            sliders.push_back(std::make_unique<SliderPeer>(*row.trackBar, widget, guard));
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
                             [this, button] { Call([button] { button->Click(); }); });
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

bool QtShell::Impl::Build() {
    const WindowDescription& d = *description;
    for (int i = 0; i < 3; ++i) icons[i] = QIcon(QString::fromStdString(d.iconFiles[i]));

    window = std::make_unique<ShellWindow>(*this);
    window->setWindowTitle(QString::fromUtf8(d.title));
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    window->setFixedSize(d.clientWidth, d.clientHeight);
    window->setWindowIcon(icons[static_cast<int>(TrayIconKind::Application)]);

    QFont font = FittingFont(window->font(), d.rows);
    QFont bold = font;
    bold.setBold(true);
    for (const ControlLayout& row : d.rows)
        if (!MakeControl(row, font, bold)) return false;

    if (d.trayMenu != nullptr) {
        menu = std::make_unique<QMenu>();
        for (MenuItem* item : d.trayMenu->Items()) {
            if (item == nullptr) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(ToQt(item->Caption()));
            menuItems.push_back(std::make_unique<MenuItemPeer>(*item, action, *this));
        }
        PopupMenu* popup = d.trayMenu;
        QObject::connect(menu.get(), &QMenu::aboutToShow, menu.get(), [this, popup] {
            Call([popup] { popup->Popup(); });
            for (const auto& item : menuItems) item->Sync();
        });
    }
    if (d.trayIcon != nullptr) {
        tray = std::make_unique<QSystemTrayIcon>();
        if (menu) tray->setContextMenu(menu.get());
        trayPeer = std::make_unique<TrayPeer>(*d.trayIcon, tray.get(), icons);
        TrayIcon* icon = d.trayIcon;
        QObject::connect(tray.get(), &QSystemTrayIcon::activated, tray.get(),
                         [this, icon](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger) Call([icon] { icon->Click(); });
                             if (reason == QSystemTrayIcon::DoubleClick) Call([icon] { icon->DblClick(); });
                         });
    }
    return true;
}

QtShell::QtShell() : impl_(std::make_unique<Impl>(*this)) {}

QtShell::~QtShell() {
    impl_->Teardown();
}

bool QtShell::Create(WindowDescription description, IShellClient& client) {
    impl_->description.emplace(std::move(description));
    impl_->client = &client;
    if (impl_->Build()) return true;
    impl_->Teardown();
    return false;
}

int QtShell::Run() {
    Impl& s = *impl_;
    if (!s.window) return 1;
    if (s.tray) s.tray->show();  // present from the start, before the owner's creation reads anything
    s.started = true;
    s.Call([&s] { s.client->Create(); });
    // Only after the creation sequence: a tick must not arrive while it runs.
    if (s.description->timer != nullptr)
        s.timer = std::make_unique<TimerPeer>(*s.description->timer, s.window.get(), s);
    ShowWindow();
    // An end asked for during the creation (from a box's loop, say) ended
    // only the loops running then.
    const int result = s.ending ? 0 : QApplication::exec();
    s.Teardown();
    return result;
}

QWidget* QtShell::Window() const noexcept {
    return impl_->window.get();
}

QSystemTrayIcon* QtShell::Tray() const noexcept {
    return impl_->tray.get();
}

bool QtShell::IsWindowVisible() const {
    return impl_->window && impl_->window->isVisible();
}

void QtShell::ShowWindow() {
    QWidget* window = impl_->window.get();
    if (window == nullptr) return;
    if (!impl_->shownOnce) {
        impl_->shownOnce = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect work = screen->availableGeometry();
            window->move(work.center() - QPoint(window->width() / 2, window->height() / 2));
        }
    }
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void QtShell::HideWindow() {
    if (impl_->window) impl_->window->hide();
}

void QtShell::PostToSelf(std::uint32_t msg) {
    if (impl_->window) QCoreApplication::postEvent(impl_->window.get(), new PrivateMessage(msg));
}

// Every loop ends, those of an open box or menu too: the end does not wait
// for the user.
void QtShell::Terminate() {
    impl_->ending = true;
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QCoreApplication::exit(0);
}

namespace {

void Box(QWidget* parent, QMessageBox::Icon icon, const std::string& text, const std::string& caption) {
    QMessageBox box(icon, ToQt(caption), ToQt(text), QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

void QtShell::NoticeBox(const std::string& text, const std::string& caption) {
    Box(impl_->window.get(), QMessageBox::NoIcon, text, caption);
}

void QtShell::ErrorBox(const std::string& text, const std::string& caption) {
    Box(impl_->window.get(), QMessageBox::Critical, text, caption);
}

bool QtShell::ConfirmBox(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, ToQt(caption), ToQt(text), QMessageBox::NoButton,
                    impl_->window.get());
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

}  // namespace kvl::qt
