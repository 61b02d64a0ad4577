// The Qt shell around the real form, on the in-memory system ports: the
// window it builds from the layout rows, and how the user's actions reach
// the form. Runs on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>

#include "FormClient.h"
#include "KorvaluneUnit.h"
#include "MemoryPorts.h"
#include "SchemeIds.h"
#include "controls/qt/QtShell.h"

namespace kvl::test {
namespace {

// Times that move on by a fixed load at each reading.
class SteadyTimes final : public ISystemTimes {
public:
    void GetSystemTimes(FileTime& idle, FileTime& kernel, FileTime& user) override {
        total_ += 1000;
        idle_ += 1000 - busyPerMille;
        idle = FromU64(idle_);
        kernel = FromU64(total_);
        user = FromU64(0);
    }
    std::uint64_t busyPerMille = 0;

private:
    std::uint64_t idle_ = 0, total_ = 0;
};

// A box the test expects: seen, described, then answered.
struct SeenBox {
    std::string title, text;
    bool questionIcon = false;
    std::vector<std::string> buttons;
};

// Answers the next modal box once it is open, with the button of `pick`
// (empty: the escape button).
void AnswerNextBox(SeenBox& seen, const std::string& pick) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, pick] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        poll->stop();
        poll->deleteLater();
        seen.title = box->windowTitle().toStdString();
        seen.text = box->text().toStdString();
        seen.questionIcon = box->icon() == QMessageBox::Question;
        for (QAbstractButton* b : box->buttons()) seen.buttons.push_back(b->text().toStdString());
        if (pick.empty()) {
            box->reject();
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text().toStdString() == pick) b->click();
    });
    poll->start(10);
}

// Answers every modal box that opens while it lives with the button of
// `pick` (empty: the escape button), and keeps what each one showed: a box
// the test did not expect is counted, not left to block the loop.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::string pick) : pick_(std::move(pick)) {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            seen.emplace_back();
            SeenBox& b = seen.back();
            b.title = box->windowTitle().toStdString();
            b.text = box->text().toStdString();
            for (QAbstractButton* button : box->buttons()) b.buttons.push_back(button->text().toStdString());
            for (QAbstractButton* button : box->buttons())
                if (!pick_.empty() && button->text().toStdString() == pick_) button->click();
            if (box->isVisible()) box->reject();
        });
        poll_.start(10);
    }
    std::vector<SeenBox> seen;

private:
    std::string pick_;
    QTimer poll_;
};

// The desktop has a tray unless a test takes it away: the offscreen platform
// itself shows none (ShellOffscreen.TheOffscreenPlatformShowsNoTray).
class Shell : public ::testing::Test, protected MemoryPortSet<SteadyTimes> {
protected:
    void SetUp() override {
        power.schemes = {{kSaver, u"Power saver"}, {kBalanced, u"Balanced"}};
        form = std::make_unique<TPowerCtrlForm>(Ports(), shell);
        client = std::make_unique<FormClient>(*form);
        ASSERT_TRUE(shell.Create(qt::WindowDescription{DescribeWindow(*form), {}}, *client));
    }
    // Runs the shell's loop with `during` as its first event, until the
    // program ends; a loop still running after some seconds is ended and
    // counted as a failure, so that a test fails rather than hangs.
    int RunWhile(std::function<void()> during) {
        QTimer::singleShot(0, [during] { during(); });
        bool endedByTheGuard = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            endedByTheGuard = true;
            QWidget* box = QApplication::activeModalWidget();
            if (box != nullptr) box->close();
            shell.Terminate();
        });
        guard.start(10000);
        const int result = shell.Run();
        EXPECT_FALSE(endedByTheGuard) << "the program did not end by itself";
        return result;
    }
    template <typename W>
    W* Child(const char* name) {
        return shell.Window()->findChild<W*>(QString::fromLatin1(name));
    }

    bool trayShown = true;
    qt::QtShell shell{[this] { return trayShown; }};
    std::unique_ptr<TPowerCtrlForm> form;
    std::unique_ptr<FormClient> client;
};

// A screen reader says each box and slider with the label on its line (the
// label's buddy), and the window is a window, not a filler.
TEST_F(Shell, ScreenReadersHearEachControlByItsLabel) {
    QWidget* window = shell.Window();
    const struct {
        const char* control;
        const char* label;
        const char* words;
    } rows[] = {
        {"ComboBoxLow", "Label2", "Select low power scheme:"},
        {"ComboBoxHigh", "Label3", "Select high power scheme:"},
        {"TrackBarLow", "Label4", "Select CPU load percentage to enter low power scheme:"},
        {"TrackBarHigh", "Label6", "Select CPU load percentage to enter high power scheme:"},
        {"TrackBarTime", "Label8", "Select minimum amount of time to spend in power scheme:"},
        {"TrackBarChecks", "Label7", "Select time between CPU load checks:"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.control);
        auto* control = window->findChild<QWidget*>(QString::fromLatin1(r.control));
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(r.label));
        ASSERT_NE(control, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->buddy(), control);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(spoken, nullptr);
        // The label that names it, as the bridge tells it; a box's own name
        // is its current text on Linux, a slider's the label's words.
        const auto labels = spoken->relations(QAccessible::Label);
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [label](const auto& relation) { return relation.first->object() == label; }));
        if (qobject_cast<QSlider*>(control) != nullptr) {
            EXPECT_EQ(spoken->text(QAccessible::Name).toStdString(), r.words);
        }
    }
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
}

TEST_F(Shell, TheWindowIsBuiltFromTheLayoutRows) {
    QWidget* window = shell.Window();
    EXPECT_EQ(window->windowTitle().toStdString(), "Korvalune Power Control");
    EXPECT_EQ(window->size(), QSize(609, 298));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a fixed size";
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->isVisible()) << "hidden until the creation has run";

    const std::vector<ControlLayout> rows = form->Layout();
    for (const ControlLayout& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = Child<QWidget>(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pos(), QPoint(row.left, row.top));
        if (row.label != nullptr) {
            EXPECT_EQ(static_cast<QLabel*>(w)->text().toStdString(), row.label->Caption());
            EXPECT_LE(w->width(), row.width + 2) << "the font fits the row";
        } else {
            EXPECT_EQ(w->size(), QSize(row.width, row.height));
        }
        if (row.button != nullptr) {
            EXPECT_EQ(static_cast<QPushButton*>(w)->text().toStdString(), row.button->Caption());
        }
        if (row.trackBar != nullptr) {
            auto* s = static_cast<QSlider*>(w);
            EXPECT_EQ(s->minimum(), row.trackBar->Min);
            EXPECT_EQ(s->maximum(), row.trackBar->Max);
            EXPECT_EQ(s->pageStep(), row.trackBar->PageSize);
            EXPECT_EQ(s->tickInterval(), row.trackBar->Frequency);
        }
    }
    // Creation order is the tab order: the focus chain meets the rows with a
    // tab stop in their order.
    std::vector<std::string> want, chain;
    for (const ControlLayout& row : rows)
        if (row.kind == ControlKind::ComboBox || row.kind == ControlKind::TrackBar ||
            row.kind == ControlKind::Button)
            want.emplace_back(row.name);
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        const std::string name = w->objectName().toStdString();
        if (w->parentWidget() == window && (w->focusPolicy() & Qt::TabFocus)) chain.push_back(name);
    }
    EXPECT_EQ(chain, want);
    QMenu* menu = shell.Tray()->contextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    for (QAction* a : menu->actions())
        items.push_back(a->isSeparator() ? "-"
                                         : a->text().toStdString() + (a->isCheckable() ? " [check]" : ""));
    EXPECT_EQ(items, (std::vector<std::string>{"&Pause [check]", "&Show", "&History", "P&rograms...",
                                               "Start with &Windows [check]", "-", "E&xit"}));
}

TEST_F(Shell, TheCreationFillsTheWindowAndTheUsersActionsReachTheForm) {
    bool visible = false;
    std::string low, cpu, tipAfterCreation, tipAfterTick;
    int lowItems = 0;
    EXPECT_EQ(RunWhile([&] {
                  visible = shell.Window()->isVisible();
                  auto* box = Child<QComboBox>("ComboBoxLow");
                  lowItems = box->count();
                  low = box->currentText().toStdString();
                  // The user picks Balanced as the low scheme and moves the low slider.
                  box->setCurrentIndex(1);
                  emit box->activated(1);
                  Child<QSlider>("TrackBarLow")->setValue(40);
                  cpu = Child<QLabel>("LabelLow")->text().toStdString();
                  // The tooltip follows the form: the creation's text, then a tick's load.
                  tipAfterCreation = shell.Tray()->toolTip().toStdString();
                  times.busyPerMille = 600;  // between the thresholds: no switch
                  form->RefreshTimer.Fire();
                  tipAfterTick = shell.Tray()->toolTip().toStdString();
                  // A tray click switches by hand, to the low scheme just picked.
                  emit shell.Tray()->activated(QSystemTrayIcon::Trigger);
                  shell.Terminate();
              }),
              0);
    EXPECT_TRUE(visible);
    EXPECT_EQ(lowItems, 2);
    EXPECT_EQ(low, "Power saver");
    EXPECT_TRUE(form->S.LowScheme == kBalanced) << "the pick reached the state";
    EXPECT_EQ(form->S.FLowCpu, 40);
    EXPECT_EQ(cpu, "40%");
    EXPECT_EQ(form->TrackBarHigh.Position(), 75) << "the high slider stays above";
    EXPECT_TRUE(power.activated == std::vector<Guid>{kBalanced}) << "the click activated the low scheme once";
    EXPECT_EQ(tipAfterCreation, "Calculating.");
    EXPECT_EQ(tipAfterTick, "CPU: 60%");
    EXPECT_NE(registry.Find("Software\\KVLPowerCtrl", "lowcpu"), nullptr) << "the end saved the settings";
}

TEST_F(Shell, TheCloseButtonHidesWithTheNoticeOnce) {
    BoxAnswerer boxes("OK");
    bool hidden = false, hiddenAgain = false;
    std::size_t boxesAtFirstClose = 0;
    RunWhile([&] {
        shell.Window()->close();  // as the title bar's button does
        hidden = !shell.Window()->isVisible();
        boxesAtFirstClose = boxes.seen.size();
        shell.ShowWindow();
        shell.Window()->close();
        hiddenAgain = !shell.Window()->isVisible();
        shell.Terminate();
    });
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(hiddenAgain);
    EXPECT_EQ(boxesAtFirstClose, 1u);
    ASSERT_EQ(boxes.seen.size(), 1u) << "no notice at the second close";
    EXPECT_EQ(boxes.seen[0].title, "Korvalune Power Control");
    EXPECT_EQ(boxes.seen[0].text,
              "Korvalune Power Control has been minimized to the system notification area on the taskbar!");
    EXPECT_TRUE(form->S.FNoticeShown);
}

// Where the desktop shows no tray, the close minimizes the window, which
// stays visible to Qt and on the taskbar, and says so once; the status line
// says it too. Once a tray comes, closing hides the window into it.
TEST_F(Shell, WithoutATrayTheCloseMinimizesUntilATrayComes) {
    trayShown = false;
    BoxAnswerer boxes("OK");
    bool minimized = false, stillVisible = false, hiddenOnceTheTrayCame = false;
    std::string status, statusWithTheTray;
    RunWhile([&] {
        status = Child<QLabel>("LabelCPU")->text().toStdString();
        shell.Window()->close();
        minimized = shell.Window()->isMinimized();
        stillVisible = shell.Window()->isVisible();
        trayShown = true;
        shell.Post(ShellEvent::TrayChanged);  // as the platform tells it, from the loop
        QTimer::singleShot(20, [&] {
            statusWithTheTray = Child<QLabel>("LabelCPU")->text().toStdString();
            shell.ShowWindow();
            shell.Window()->close();
            hiddenOnceTheTrayCame = !shell.Window()->isVisible();
            shell.Terminate();
        });
    });
    EXPECT_EQ(status, "Calculating.\n(desktop shows no tray icon)");
    EXPECT_TRUE(minimized);
    EXPECT_TRUE(stillVisible);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(
        boxes.seen[0].text,
        "Korvalune Power Control has been minimized to the taskbar: this desktop shows no tray icons. Pick "
        "it there or start it again to bring it back.");
    EXPECT_EQ(statusWithTheTray, "Calculating.");
    EXPECT_TRUE(hiddenOnceTheTrayCame);
}

// Qt's own answer on the offscreen platform: no tray, and nothing that
// tells a change. A start whose notice was shown before minimizes the
// window, once it has shown, instead of hiding it.
TEST(ShellOffscreen, TheOffscreenPlatformShowsNoTray) {
    MemoryPortSet<SteadyTimes> system;
    const char* const key = "Software\\KVLPowerCtrl";
    system.registry.SetString(key, "MShown", "yes");
    const struct {
        const char* name;
        std::uint32_t value;
    } stored[] = {{"paused", 0}, {"lowcpu", 20}, {"highcpu", 75}, {"checkstime", 1000}, {"mintime", 4000}};
    for (const auto& v : stored) system.registry.SetDword(key, v.name, v.value);
    BoxAnswerer boxes("OK");
    qt::QtShell shell;
    TPowerCtrlForm form(system.Ports(), shell);
    FormClient client(form);
    ASSERT_TRUE(shell.Create(qt::WindowDescription{DescribeWindow(form), {}}, client));
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    bool minimized = false, visible = false;
    QTimer::singleShot(20, [&] {
        minimized = shell.Window()->isMinimized();
        visible = shell.Window()->isVisible();
        shell.Terminate();
    });
    EXPECT_EQ(shell.Run(), 0);
    EXPECT_TRUE(boxes.seen.empty()) << "the stored settings loaded";
    EXPECT_FALSE(shell.TrayShown());
    EXPECT_TRUE(minimized);
    EXPECT_TRUE(visible);
}

// As the tray host reports a double click: the first press as a click, the
// second as the double click. The window shows and the scheme switches once,
// by the first press alone.
TEST_F(Shell, ATrayDoubleClickShowsTheWindowAndSwitchesOnce) {
    bool shown = false;
    std::vector<Guid> activated;
    RunWhile([&] {
        shell.HideWindow();
        emit shell.Tray()->activated(QSystemTrayIcon::Trigger);
        emit shell.Tray()->activated(QSystemTrayIcon::DoubleClick);
        shown = shell.Window()->isVisible();
        activated = power.activated;
        shell.Terminate();
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(activated == std::vector<Guid>{kSaver}) << activated.size() << " activations";
    EXPECT_EQ(form->theTrayIcon.Icon(), TrayIconKind::Low);
}

TEST_F(Shell, ExitAsksFirstAndCancelKeepsTheProgram) {
    SeenBox first, second;
    bool runningAfterCancel = false, visibleAfterCancel = false;
    RunWhile([&] {
        AnswerNextBox(first, "");  // Esc
        Child<QPushButton>("ButtonExit")->click();
        // Reached only while the program's loop still runs.
        QTimer::singleShot(50, [&] {
            runningAfterCancel = true;
            visibleAfterCancel = shell.Window()->isVisible();
            AnswerNextBox(second, "&Yes");
            Child<QPushButton>("ButtonExit")->click();
        });
    });
    EXPECT_TRUE(runningAfterCancel) << "Cancel ended the program";
    EXPECT_TRUE(visibleAfterCancel);
    EXPECT_EQ(first.title, "Confirm");
    EXPECT_EQ(first.text, "Are you sure you want to exit?");
    EXPECT_TRUE(first.questionIcon);
    // In the order the desktop's convention puts them.
    std::sort(first.buttons.begin(), first.buttons.end());
    EXPECT_EQ(first.buttons, (std::vector<std::string>{"&Yes", "Cancel"}));
    EXPECT_EQ(second.title, "Confirm") << "the second one ended the loop";
}

// After a start that found the notice shown before, the hide the creation
// posts comes from the loop, after the window showed; a later copy's
// requests, posted by name, come after the handler that posted them.
TEST_F(Shell, PostedWorkArrivesFromTheLoop) {
    const char* const key = "Software\\KVLPowerCtrl";
    registry.SetString(key, "MShown", "yes");
    const struct {
        const char* name;
        std::uint32_t value;
    } stored[] = {{"paused", 0}, {"lowcpu", 20}, {"highcpu", 75}, {"checkstime", 1000}, {"mintime", 4000}};
    for (const auto& v : stored) registry.SetDword(key, v.name, v.value);
    BoxAnswerer boxes("OK");
    bool hiddenByTheCreation = false, hiddenRightAfterThePost = false, shownByTheRequest = false;
    RunWhile([&] {
        QTimer::singleShot(20, [&] {
            hiddenByTheCreation = !shell.Window()->isVisible();
            shell.Post(ShellEvent::ShowRequested);
            hiddenRightAfterThePost = !shell.Window()->isVisible();
            QTimer::singleShot(20, [&] {
                shownByTheRequest = shell.Window()->isVisible();
                shell.Post(ShellEvent::QuitRequested);
            });
        });
    });
    EXPECT_TRUE(boxes.seen.empty()) << "the stored settings loaded";
    EXPECT_TRUE(hiddenByTheCreation);
    EXPECT_TRUE(hiddenRightAfterThePost);
    EXPECT_TRUE(shownByTheRequest);
}

// As a signal at the end of the session may arrive while the creation shows
// an error: the end is not lost when the box's loop takes it, and it writes
// nothing over the values the load never read.
TEST(ShellCreation, AnEndAskedForWhileTheCreationShowsABoxIsKept) {
    MemoryPortSet<SteadyTimes> system;
    system.registry.SetDword("Software\\KVLPowerCtrl", "paused", 0);  // and nothing else: an error
    qt::QtShell shell;
    TPowerCtrlForm form(system.Ports(), shell);
    FormClient client(form);
    ASSERT_TRUE(shell.Create(qt::WindowDescription{DescribeWindow(form), {}}, client));
    std::string error;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        poll->deleteLater();
        poll->stop();
        error = box->text().toStdString();
        shell.Terminate();
    });
    poll->start(10);
    EXPECT_EQ(shell.Run(), 0);  // returns instead of running a loop nothing ends
    EXPECT_EQ(error, "Failed to get data for 'lowcpu'");
    EXPECT_FALSE(form.RefreshTimer.Enabled()) << "the end did not run";
    EXPECT_TRUE(system.registry.writes.empty()) << "the end saved the defaults over the stored key";
    EXPECT_EQ(system.registry.Find("Software\\KVLPowerCtrl", "lowcpu"), nullptr);
}

// The tray menu's History opens the history window, a window of its own
// beside the main one; the shell's end takes it along, before the
// application goes.
TEST_F(Shell, TheTrayMenusHistoryOpensItsWindowAndTheEndTakesItAlong) {
    auto titled = [](const char* title) -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QString::fromUtf8(title)) return w;
        return nullptr;
    };
    EXPECT_EQ(titled(HistoryWindow::kTitle), nullptr) << "a history window made before its first showing";
    bool shown = false, own = false;
    RunWhile([&] {
        for (QAction* a : shell.Tray()->contextMenu()->actions())
            if (a->text() == QStringLiteral("&History")) a->trigger();
        QWidget* history = titled(HistoryWindow::kTitle);
        shown = history != nullptr && history->isVisible() && form->History.Visible();
        own = history != nullptr && history != shell.Window() && history->isWindow();
        shell.Terminate();
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(own);
    EXPECT_EQ(titled(HistoryWindow::kTitle), nullptr) << "the end left the history window";
    EXPECT_FALSE(form->History.Visible());
}

TEST_F(Shell, TheEndClosesAnOpenMenu) {
    bool openBefore = false, openAtTheEnd = true;
    QMenu* menu = shell.Tray()->contextMenu();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, menu,
                     [&, menu] { openAtTheEnd = menu->isVisible(); });
    RunWhile([&, menu] {
        menu->popup(QPoint(10, 10));
        QTimer::singleShot(20, [&, menu] {
            openBefore = menu->isVisible();
            shell.Post(ShellEvent::QuitRequested);
        });
    });
    EXPECT_TRUE(openBefore);
    EXPECT_FALSE(openAtTheEnd);
}

}  // namespace
}  // namespace kvl::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
