#include "controls/qt/QtShell.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <optional>

#include "controls/ShellSequence.h"
#include "controls/qt/QtBoxes.h"
#include "controls/qt/QtControls.h"
#include "controls/qt/QtHistoryWindow.h"
#include "controls/qt/QtPopupMenu.h"
#include "controls/qt/QtProgramsDialog.h"
#include "controls/qt/QtTimer.h"
#include "controls/qt/QtTrayIcon.h"

namespace kvl::qt {
namespace {

// A task posted to the window's queue.
class TaskEvent final : public QEvent {
public:
    static QEvent::Type Kind() {
        static const int kind = QEvent::registerEventType();
        return static_cast<QEvent::Type>(kind);
    }
    explicit TaskEvent(std::function<void()> task) : QEvent(Kind()), task_(std::move(task)) {}
    const std::function<void()>& Task() const noexcept { return task_; }

private:
    std::function<void()> task_;
};

}  // namespace

// The window: a close from its title bar or the keyboard goes to the owner.
class ShellWindow final : public QWidget {
public:
    ShellWindow(QtShell::Impl& shell) : shell_(shell) {}

    // Minimized at once, or once it is on the screen: a window just shown
    // is not yet, and its window manager still holds the requests to show
    // it and bring it to the front, which undo a minimize asked for before.
    void Minimize();
    void KeepShown() { minimizeOnceExposed_ = false; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QtShell::Impl& shell_;
    bool minimizeOnceExposed_ = false;
};

// A plain widget is a "filler" to screen readers; the shell's window is a
// window, as its system draws it.
QAccessibleInterface* WindowAccessible(const QString&, QObject* object) {
    auto* window = dynamic_cast<ShellWindow*>(object);
    return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

struct QtShell::Impl final : IShellSteps {
    QtShell& host;
    std::optional<WindowDescription> description;
    ShellSequence sequence{*this};  // holds the client
    std::unique_ptr<ShellWindow> window;
    IconsByKind<QIcon> icons;
    ChildControls controls;
    std::unique_ptr<PopupMenuPeer> menu;
    std::unique_ptr<TrayIconPeer> tray;
    std::unique_ptr<TrayWatch> trayWatch;
    std::unique_ptr<TimerPeer> timer;
    std::unique_ptr<HistoryPeer> history;    // a window of its own
    std::unique_ptr<ProgramsPeer> programs;  // a window of its own, too
    std::function<bool()> trayShown;         // or Qt's answer
    bool shownOnce = false;
    bool ending = false;  // the end was asked for, maybe before the loop ran

    explicit Impl(QtShell& h, std::function<bool()> shown) : host(h), trayShown(std::move(shown)) {}

    bool Build();
    // Centred on the screen's work area the first time it shows.
    void Place();
    void OnClose() {
        if (sequence.Tell(ShellEvent::CloseRequested)) return;
        IShellClient* client = sequence.Client();
        if (client == nullptr || client->CloseQuery()) host.Terminate();
    }
    // The peers detach from their components before the widgets go.
    void Teardown() {
        sequence.End();
        timer.reset();
        trayWatch.reset();
        tray.reset();
        menu.reset();
        history.reset();
        programs.reset();
        controls.Clear();
        window.reset();
        sequence.Attach(nullptr);
    }

    // IShellSteps
    bool HasWindow() const noexcept override { return window != nullptr; }
    void AddTrayIcon() override {
        if (tray) tray->Show();
    }
    void StartTimer() override {
        if (description->timer != nullptr)
            timer = std::make_unique<TimerPeer>(*description->timer, window.get(), sequence);
    }
    void Show() override { host.ShowWindow(); }
    // An end asked for during the creation (from a box's loop, say) ended
    // only the loops running then.
    int RunLoop() override { return ending ? 0 : QApplication::exec(); }
    void StopTimer() noexcept override { timer.reset(); }
    void RemoveTrayIcon() noexcept override {
        if (tray) tray->Hide();
    }
};

void ShellWindow::closeEvent(QCloseEvent* event) {
    event->ignore();  // the owner decides; the window stays until the end
    shell_.OnClose();
}

void ShellWindow::Minimize() {
    QWindow* native = windowHandle();
    if (!isVisible() || isMinimized() || native == nullptr || native->isExposed()) {
        minimizeOnceExposed_ = false;
        showMinimized();
        return;
    }
    if (!minimizeOnceExposed_) native->installEventFilter(this);
    minimizeOnceExposed_ = true;
}

// On the screen: the window manager has taken what it held, and a minimize
// asked for from the loop now stays.
bool ShellWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        if (minimizeOnceExposed_)
            shell_.host.PostTask([this] {
                if (minimizeOnceExposed_) Minimize();
            });
    }
    return QWidget::eventFilter(watched, event);
}

bool ShellWindow::event(QEvent* event) {
    if (event->type() == TaskEvent::Kind()) {
        shell_.sequence.Call(static_cast<TaskEvent*>(event)->Task());
        return true;
    }
    return QWidget::event(event);
}

bool QtShell::Impl::Build() {
    const WindowDescription& d = *description;
    for (int i = 0; i < 3; ++i) icons[i] = QIcon(QString::fromStdString(d.iconFiles[i]));

    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(&WindowAccessible);
        return true;
    }();
    window = std::make_unique<ShellWindow>(*this);
    window->setWindowTitle(QString::fromUtf8(d.title));
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    window->setFixedSize(d.clientWidth, d.clientHeight);
    window->setWindowIcon(icons[static_cast<int>(TrayIconKind::Application)]);

    const QFont font = FittingFont(window->font(), d.rows);
    QFont bold = font;
    bold.setBold(true);
    for (const ControlLayout& row : d.rows)
        if (!controls.Make(row, window.get(), font, bold, icons, sequence)) return false;

    TieLabels(window.get());

    if (d.history != nullptr)
        history =
            std::make_unique<HistoryPeer>(*d.history, icons[static_cast<int>(TrayIconKind::Application)]);
    if (d.programs != nullptr)
        programs = std::make_unique<ProgramsPeer>(
            *d.programs, icons[static_cast<int>(TrayIconKind::Application)], sequence);
    if (d.trayMenu != nullptr) menu = std::make_unique<PopupMenuPeer>(*d.trayMenu, sequence);
    if (d.trayIcon != nullptr) {
        tray = std::make_unique<TrayIconPeer>(*d.trayIcon, icons, menu ? menu->Menu() : nullptr, sequence);
        trayWatch = std::make_unique<TrayWatch>([this] { host.Post(ShellEvent::TrayChanged); });
    }
    return true;
}

void QtShell::Impl::Place() {
    if (shownOnce) return;
    shownOnce = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        window->move(work.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}

QtShell::QtShell(std::function<bool()> trayShown)
    : impl_(std::make_unique<Impl>(*this, std::move(trayShown))) {}

QtShell::~QtShell() {
    impl_->Teardown();
}

bool QtShell::Create(WindowDescription description, IShellClient& client) {
    impl_->description.emplace(std::move(description));
    impl_->sequence.Attach(&client);
    if (impl_->Build()) return true;
    impl_->Teardown();
    return false;
}

int QtShell::Run() {
    const int result = impl_->sequence.Run();
    impl_->Teardown();
    return result;
}

void QtShell::Post(ShellEvent event) {
    PostTask([this, event] { impl_->sequence.Tell(event); });
}

QWidget* QtShell::Window() const noexcept {
    return impl_->window.get();
}

QSystemTrayIcon* QtShell::Tray() const noexcept {
    return impl_->tray ? impl_->tray->Widget() : nullptr;
}

bool QtShell::IsWindowVisible() const {
    return impl_->window && impl_->window->isVisible();
}

void QtShell::ShowWindow() {
    ShellWindow* window = impl_->window.get();
    if (window == nullptr) return;
    impl_->Place();
    window->KeepShown();
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void QtShell::HideWindow() {
    if (!impl_->window) return;
    impl_->window->KeepShown();
    impl_->window->hide();
}

bool QtShell::TrayShown() const {
    return impl_->trayShown ? impl_->trayShown() : QSystemTrayIcon::isSystemTrayAvailable();
}

// A minimized window stays visible to Qt and on the taskbar or in the dock.
void QtShell::MinimizeWindow() {
    ShellWindow* window = impl_->window.get();
    if (window == nullptr) return;
    impl_->Place();
    window->Minimize();
}

void QtShell::PostTask(std::function<void()> task) {
    if (impl_->window) QCoreApplication::postEvent(impl_->window.get(), new TaskEvent(std::move(task)));
}

// Every loop ends, those of an open box or menu too: the end does not wait
// for the user.
void QtShell::Terminate() {
    impl_->ending = true;
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QCoreApplication::exit(0);
}

bool QtShell::Ending() const {
    return impl_->ending;
}

void QtShell::NoticeBox(const std::string& text, const std::string& caption) {
    qt::NoticeBox(impl_->window.get(), text, caption);
}

void QtShell::ErrorBox(const std::string& text, const std::string& caption) {
    qt::ErrorBox(impl_->window.get(), text, caption);
}

bool QtShell::ConfirmBox(const std::string& text, const std::string& caption) {
    return qt::ConfirmBox(impl_->window.get(), text, caption);
}

}  // namespace kvl::qt
