// The program rules' dialog's Qt half, driven through its component as the
// form drives it and through its widgets as a user does with the keyboard:
// the lines of its list and what screen readers get of them, the side and
// the when of the selected rule, Add, Add running, Remove, the desktop that
// tells no program in front, and the close that only hides it. Runs on Qt's
// offscreen platform.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ProgramsDialog.h"
#include "controls/qt/QtProgramsDialog.h"

namespace kvl::test {
namespace {

// The owner's guard: counts what goes through it.
class CountingGuard final : public IEventGuard {
public:
    bool Call(const std::function<void()>& handler) noexcept override {
        ++calls;
        handler();
        return true;
    }
    int calls = 0;
};

ProgramRule Rule(const char* name, SchemeSide side, RuleWhen when, const char* path = "") {
    ProgramRule rule;
    rule.name = name;
    rule.path = path;
    rule.side = side;
    rule.when = when;
    return rule;
}

const std::vector<ProgramRule> kTwoRules = {
    Rule("blender", SchemeSide::High, RuleWhen::InFront, "/usr/bin/blender"),
    Rule("make", SchemeSide::Low, RuleWhen::Running),
};

void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

class Programs : public ::testing::Test {
public:
    void SetUp() override { Make(true); }
    void Make(bool frontKnown) {
        peer.reset();
        component.Configure(
            {}, [](std::string_view name) { return !name.empty(); }, 64, frontKnown);
        peer = std::make_unique<qt::ProgramsPeer>(component, QIcon(), guard);
        EXPECT_EQ(Window(), nullptr) << "nothing is made before it is needed";
        peer->Make();
    }
    QWidget* Window() const { return peer->Widget(); }
    QTreeWidget* List() const { return Window()->findChild<QTreeWidget*>(); }
    // The line of each rule, its columns apart by '|'.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = List()->topLevelItem(i);
            lines.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString());
        }
        return lines;
    }
    int CurrentLine() const { return List()->indexOfTopLevelItem(List()->currentItem()); }
    // The widget a label names, as a screen reader and its mnemonic find it.
    QWidget* Labelled(const char* text) const {
        for (QLabel* label : Window()->findChildren<QLabel*>())
            if (label->text() == QLatin1String(text)) return label->buddy();
        return nullptr;
    }
    QComboBox* Side() const { return qobject_cast<QComboBox*>(Labelled("&Side:")); }
    QComboBox* When() const { return qobject_cast<QComboBox*>(Labelled("&When:")); }
    QPushButton* Button(const char* text) const {
        for (QPushButton* b : Window()->findChildren<QPushButton*>())
            if (b->text() == QLatin1String(text)) return b;
        return nullptr;
    }
    QLabel* NoFrontNote() const {
        for (QLabel* label : Window()->findChildren<QLabel*>())
            if (label->text() == QString::fromUtf8(ProgramsDialog::kNoFront)) return label;
        return nullptr;
    }
    // Answers the modal dialog that `open` brings up with `answer`, from the
    // loop that the modal dialog runs.
    static void Answering(const std::function<void(QWidget*)>& answer, const std::function<void()>& open) {
        bool answered = false;
        std::function<void()> look;
        look = [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                answered = true;
                answer(modal);
                return;
            }
            QTimer::singleShot(10, look);
        };
        QTimer::singleShot(0, look);
        open();
        EXPECT_TRUE(answered) << "no dialog came up";
    }

    CountingGuard guard;
    ProgramsDialog component;
    std::unique_ptr<qt::ProgramsPeer> peer;
};

// The rules as lines of three columns, the first selected, and the side and
// the when of the selected rule in their boxes; the list has the keyboard.
TEST_F(Programs, ShowsEachRuleAsALineWithTheSelectedRulesSideAndWhen) {
    component.SetRules(kTwoRules);
    component.Show();
    ASSERT_TRUE(component.Visible());
    EXPECT_EQ(Window()->windowTitle().toStdString(), ProgramsDialog::kTitle);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"blender|high|in front", "make|low|running"}));
    EXPECT_EQ(CurrentLine(), 0);
    ASSERT_NE(Side(), nullptr);
    ASSERT_NE(When(), nullptr);
    EXPECT_EQ(Side()->currentText().toStdString(), "high");
    EXPECT_EQ(When()->currentText().toStdString(), "in front");
    EXPECT_EQ(Window()->focusWidget(), List());
    ASSERT_NE(NoFrontNote(), nullptr);
    EXPECT_FALSE(NoFrontNote()->isVisible()) << "the note where the front is known";

    Press(List(), Qt::Key_Down);  // the next line, as the arrow key moves
    EXPECT_EQ(component.Selected(), 1);
    EXPECT_EQ(CurrentLine(), 1);
    EXPECT_EQ(Side()->currentText().toStdString(), "low");
    EXPECT_EQ(When()->currentText().toStdString(), "running");
    EXPECT_EQ(component.Rules(), kTwoRules) << "a selection changes no rule";
}

// The boxes change the selected rule alone, with the arrow keys; the list
// shows the change.
TEST_F(Programs, TheBoxesEditTheSelectedRule) {
    struct Row {
        const char* label;
        QComboBox* (Programs::*box)() const;
        Qt::Key key;
        std::vector<ProgramRule> expected;
        const char* line;
    };
    const Row rows[] = {
        {"side_down_to_high",
         &Programs::Side,
         Qt::Key_Down,
         {kTwoRules[0], Rule("make", SchemeSide::High, RuleWhen::Running)},
         "make|high|running"},
        {"when_up_to_in_front",
         &Programs::When,
         Qt::Key_Up,
         {kTwoRules[0], Rule("make", SchemeSide::Low, RuleWhen::InFront)},
         "make|low|in front"},
    };
    for (const Row& row : rows) {
        int changes = 0;
        component.OnChange = [&changes] { ++changes; };
        component.SetRules(kTwoRules);
        component.Show();
        component.Select(1);
        const int before = guard.calls;
        Press((this->*row.box)(), row.key);
        EXPECT_EQ(component.Rules(), row.expected) << row.label;
        EXPECT_EQ(changes, 1) << row.label;
        EXPECT_GT(guard.calls, before) << row.label << ": not through the owner's guard";
        EXPECT_EQ(Lines()[1], row.line) << row.label;
        EXPECT_EQ(CurrentLine(), 1) << row.label;
    }
}

// Remove, by its button and by the Delete key in the list, takes the
// selected rule; with none left nothing can be edited.
TEST_F(Programs, RemoveTakesTheSelectedRule) {
    component.SetRules(kTwoRules);
    component.Show();
    component.Select(1);
    ASSERT_NE(Button("&Remove"), nullptr);
    Button("&Remove")->click();
    EXPECT_EQ(component.Rules(), std::vector<ProgramRule>{kTwoRules[0]});
    EXPECT_EQ(Lines(), std::vector<std::string>{"blender|high|in front"});
    EXPECT_EQ(CurrentLine(), 0);
    Press(List(), Qt::Key_Delete);
    EXPECT_TRUE(component.Rules().empty());
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(Button("&Remove")->isEnabled());
    EXPECT_FALSE(Side()->isEnabled());
    EXPECT_FALSE(When()->isEnabled());
}

// Add running offers the programs running now and adds the one picked, with
// its path, for the high side in front; nothing running is said.
TEST_F(Programs, AddRunningAddsThePickedProgram) {
    std::vector<IProgramWatchPort::Image> running = {{"/usr/bin/blender", "blender"},
                                                     {"/usr/bin/make", "make"}};
    component.OnListRunning = [&running] { return running; };
    component.SetRules({});
    component.Show();
    ASSERT_NE(Button("Add r&unning..."), nullptr);
    QStringList offered;
    Answering(
        [&offered](QWidget* modal) {
            auto* pick = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(pick, nullptr);
            offered = pick->comboBoxItems();
            pick->setTextValue(QStringLiteral("make"));
            pick->accept();
        },
        [&] { Button("Add r&unning...")->click(); });
    EXPECT_EQ(offered, (QStringList{QStringLiteral("blender"), QStringLiteral("make")}));
    EXPECT_EQ(component.Rules(),
              std::vector<ProgramRule>{Rule("make", SchemeSide::High, RuleWhen::InFront, "/usr/bin/make")});
    EXPECT_EQ(Lines(), std::vector<std::string>{"make|high|in front"});

    running.clear();
    Answering(
        [](QWidget* modal) {
            ASSERT_NE(qobject_cast<QMessageBox*>(modal), nullptr) << "no message";
            static_cast<QDialog*>(modal)->accept();
        },
        [&] { Button("Add r&unning...")->click(); });
    EXPECT_EQ(component.Rules().size(), 1u);
}

// Add picks a file with the file dialog: the rule takes its file name, and
// keeps its path; a cancelled pick adds nothing.
TEST_F(Programs, AddTakesThePickedFile) {
    char pattern[] = "/tmp/kvl-programs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/my game";
    std::ofstream(path) << "#!/bin/sh\n";
    component.SetRules({});
    component.Show();
    ASSERT_NE(Button("&Add..."), nullptr);
    Answering([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); },
              [&] { Button("&Add...")->click(); });
    EXPECT_TRUE(component.Rules().empty());
    Answering(
        [&path](QWidget* modal) {
            auto* pick = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(pick, nullptr);
            pick->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(pick)->accept();  // its own, protected: takes the selected file
        },
        [&] { Button("&Add...")->click(); });
    EXPECT_EQ(component.Rules(),
              std::vector<ProgramRule>{Rule("my game", SchemeSide::High, RuleWhen::InFront, path.c_str())});
    std::filesystem::remove_all(pattern);
}

// Where the desktop tells no program in front, the dialog says so, "in
// front" cannot be chosen for a rule, and a new rule is a "running" one; a
// rule stored "in front" still shows as it is.
TEST_F(Programs, WithoutAProgramInFrontInFrontIsNotOffered) {
    Make(false);
    std::vector<IProgramWatchPort::Image> running = {{"/usr/bin/make", "make"}};
    component.OnListRunning = [&running] { return running; };
    component.SetRules({kTwoRules[0]});
    component.Show();
    ASSERT_NE(NoFrontNote(), nullptr);
    EXPECT_TRUE(NoFrontNote()->isVisible());
    EXPECT_EQ(Lines(), std::vector<std::string>{"blender|high|in front"});
    EXPECT_EQ(When()->currentText().toStdString(), "in front");
    auto* model = qobject_cast<QStandardItemModel*>(When()->model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(0)->isEnabled());

    Answering(
        [](QWidget* modal) {
            auto* pick = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(pick, nullptr);
            pick->accept();
        },
        [&] { Button("Add r&unning...")->click(); });
    ASSERT_EQ(component.Rules().size(), 2u);
    EXPECT_EQ(component.Rules()[1].when, RuleWhen::Running);
    EXPECT_EQ(CurrentLine(), 1);
    Press(When(), Qt::Key_Up);  // past the item that cannot be chosen
    EXPECT_EQ(component.Rules()[1].when, RuleWhen::Running);
    EXPECT_EQ(When()->currentText().toStdString(), "running");
}

// Esc hides it, as the close does, and ends nothing; Show brings it back.
TEST_F(Programs, EscHidesItAndShowBringsItBack) {
    component.SetRules(kTwoRules);
    component.Show();
    Press(List(), Qt::Key_Escape);
    EXPECT_FALSE(component.Visible());
    component.Show();
    EXPECT_TRUE(component.Visible());
    EXPECT_EQ(Window()->focusWidget(), List());
}

// Screen readers hear a window with the rules as a table: each cell's text,
// the column names, and each line's first cell saying the whole rule.
TEST_F(Programs, ScreenReadersReadEachLine) {
    QAccessible::setActive(true);
    component.SetRules(kTwoRules);
    component.Show();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), ProgramsDialog::kTitle);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(List());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    ASSERT_EQ(table->columnCount(), 3);
    const char* cells[2][3] = {{"blender", "high", "in front"}, {"make", "low", "running"}};
    const char* said[2] = {"blender: high, in front", "make: low, running"};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            QAccessibleInterface* cell = table->cellAt(row, column);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), cells[row][column]);
        }
        EXPECT_EQ(table->cellAt(row, 0)->text(QAccessible::Description).toStdString(), said[row]);
    }
    EXPECT_EQ(table->columnDescription(0).toStdString(), "Program");
    for (QComboBox* box : {Side(), When()})
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name).isEmpty());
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
