// The dialog of the program rules as the shell hosts it, driven through its
// portable component as the tray menu's item does, and through its controls
// as a user would: what it shows when it comes up, at the system's DPI; a
// new fill; each edit of the user reaching the component, which fills the
// dialog again; the system's Open dialog and the menu of the programs that
// run, picked from; and the closes that only hide it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "RecordingOwner.h"
#include "controls/ProgramsDialog.h"
#include "controls/win32/Dpi.h"
#include "controls/win32/ProgramsDialogPeer.h"
#include "controls/win32/WindowShell.h"
#include "platform/win32/WideText.h"

namespace kvl::test {
namespace {

constexpr char kClassName[] = "KVLProgramsTest";
constexpr char kDialogClass[] = "KVLProgramsTestPrograms";

class Owner final : public RecordingOwner, public win32::IMessageHook {
public:
    bool HookMessage(const Message&) override { return false; }
};

win32::WindowDescription Description(ProgramsDialog& programs) {
    return {{"programs test", 200, 100, {}, nullptr, nullptr, nullptr, nullptr, &programs},
            kClassName,
            {1, 2, 3},
            {},
            {},
            nullptr};
}

HWND DialogOf() {
    return ::FindWindowExA(nullptr, nullptr, kDialogClass, ProgramsDialog::kTitle);
}

HWND Child(HWND dialog, const char* cls, int nth = 0) {
    HWND h = nullptr;
    for (int i = 0; i <= nth; ++i) h = ::FindWindowExA(dialog, h, cls, nullptr);
    return h;
}

HWND Button(HWND dialog, const char* text) {
    return ::FindWindowExA(dialog, nullptr, "Button", text);
}

std::string WideText(const std::wstring& wide) {
    return win32::Utf8FromWide(wide.data(), wide.size());
}

std::vector<std::string> Lines(HWND list) {
    std::vector<std::string> lines;
    const auto count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        lines.push_back(WideText(text));
    }
    return lines;
}

std::string TextOf(HWND h) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(h)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
    return WideText(text);
}

ProgramRule Rule(const char* name, SchemeSide side, RuleWhen when, const char* path = "") {
    ProgramRule rule;
    rule.name = name;
    rule.path = path;
    rule.side = side;
    rule.when = when;
    return rule;
}

// A user's pick in a drop-down list: the item, then what the box tells its window.
void Pick(HWND dialog, HWND box, int item) {
    ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(box), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(box));
}

void Choose(HWND dialog, HWND list, int item) {
    ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
}

// The component outlives the shell, as the form's does.
class ProgramsDialogShell : public ::testing::Test {
protected:
    void SetUp() override {
        programs.OnChange = [this] { ++changes; };
        ASSERT_TRUE(shell.Create(Description(programs), owner, owner));
    }
    HWND ShowIt() {
        programs.Show();
        const HWND dialog = DialogOf();
        EXPECT_NE(dialog, nullptr) << "no window of its class titled " << ProgramsDialog::kTitle;
        return dialog;
    }

    ProgramsDialog programs;
    int changes = 0;
    Owner owner;
    win32::WindowShell shell{::GetModuleHandleA(nullptr)};
};

const std::vector<ProgramRule> kTwoRules = {
    Rule("blender.exe", SchemeSide::High, RuleWhen::InFront, "C:\\Programs\\Blender\\blender.exe"),
    Rule("\xc3\x84rger.exe", SchemeSide::Low, RuleWhen::Running)};  // Ärger.exe

// Made only when asked for; then up with its title, its client size at the
// system's DPI, a line a rule (program, side, when) and the first rule
// selected with its side, when and path, and the keyboard in the list.
TEST_F(ProgramsDialogShell, ShowingBringsItUpWithTheRules) {
    programs.SetRules(kTwoRules);
    EXPECT_EQ(DialogOf(), nullptr) << "made before anyone asked for it";
    EXPECT_FALSE(programs.Visible());
    const HWND dialog = ShowIt();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(::IsWindowVisible(dialog));
    EXPECT_TRUE(programs.Visible());
    RECT client{};
    ::GetClientRect(dialog, &client);
    const UINT dpi = win32::WindowDpi(dialog);
    EXPECT_EQ(client.right, win32::ScaleTo(ProgramsDialog::kClientWidth, dpi));
    EXPECT_EQ(client.bottom, win32::ScaleTo(ProgramsDialog::kClientHeight, dpi));
    const HWND list = Child(dialog, "ListBox");
    ASSERT_NE(list, nullptr) << "no standard list box";
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{"blender.exe\thigh\tin front", "\xc3\x84rger.exe\tlow\trunning"}));
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    const HWND side = Child(dialog, "ComboBox", 0), when = Child(dialog, "ComboBox", 1);
    EXPECT_EQ(::SendMessageW(side, CB_GETCURSEL, 0, 0), 1) << "not high";
    EXPECT_EQ(::SendMessageW(when, CB_GETCURSEL, 0, 0), 0) << "not in front";
    EXPECT_NE(::FindWindowExW(dialog, nullptr, L"Static", L"C:\\Programs\\Blender\\blender.exe"), nullptr)
        << "the selected rule's path is not shown";
    EXPECT_EQ(::GetFocus(), list);
    for (const char* text : {"&Add...", "Add r&unning...", "&Remove", "&Close"})
        EXPECT_NE(Button(dialog, text), nullptr) << text;
}

// The controls follow each fill, also one that selects nothing: then Remove,
// the side and the "when" take no edit.
TEST_F(ProgramsDialogShell, EachFillShowsTheRulesAndTheSelection) {
    const HWND dialog = ShowIt();
    const HWND list = Child(dialog, "ListBox");
    const HWND side = Child(dialog, "ComboBox", 0), when = Child(dialog, "ComboBox", 1);
    const HWND remove = Button(dialog, "&Remove");
    EXPECT_TRUE(Lines(list).empty());
    EXPECT_FALSE(::IsWindowEnabled(remove)) << "Remove without a rule";
    EXPECT_FALSE(::IsWindowEnabled(side));
    programs.SetRules(kTwoRules);
    programs.Select(1);
    EXPECT_EQ(Lines(list).size(), 2u);
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(::SendMessageW(side, CB_GETCURSEL, 0, 0), 0) << "not low";
    EXPECT_EQ(::SendMessageW(when, CB_GETCURSEL, 0, 0), 1) << "not running";
    EXPECT_TRUE(::IsWindowEnabled(remove));
    programs.Select(-1);
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(::SendMessageW(side, CB_GETCURSEL, 0, 0), CB_ERR);
    for (HWND control : {remove, side, when}) EXPECT_FALSE(::IsWindowEnabled(control));
    EXPECT_EQ(changes, 0) << "a fill changed the rules";
}

// What the user does reaches the component, which fills the dialog again:
// the choice in the list, the side, the "when" and Remove, of the rule chosen.
TEST_F(ProgramsDialogShell, TheUsersEditsReachTheComponent) {
    programs.SetRules(kTwoRules);
    const HWND dialog = ShowIt();
    const HWND list = Child(dialog, "ListBox");
    const HWND side = Child(dialog, "ComboBox", 0), when = Child(dialog, "ComboBox", 1);
    Choose(dialog, list, 1);
    EXPECT_EQ(programs.Selected(), 1);
    EXPECT_EQ(::SendMessageW(side, CB_GETCURSEL, 0, 0), 0) << "the side of the rule chosen is not shown";
    Pick(dialog, side, 1);
    EXPECT_EQ(programs.Rules()[1].side, SchemeSide::High);
    Pick(dialog, when, 0);
    EXPECT_EQ(programs.Rules()[1].when, RuleWhen::InFront);
    EXPECT_EQ(Lines(list)[1], "\xc3\x84rger.exe\thigh\tin front") << "not filled again";
    EXPECT_EQ(programs.Rules()[0], kTwoRules[0]) << "another rule changed";
    EXPECT_EQ(changes, 2);
    ::SendMessageW(Button(dialog, "&Remove"), BM_CLICK, 0, 0);
    ASSERT_EQ(programs.Rules().size(), 1u);
    EXPECT_EQ(programs.Rules()[0].name, "blender.exe");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"blender.exe\thigh\tin front"}));
    EXPECT_EQ(changes, 3);
}

// What a modal loop of the dialog shows is answered from a timer of the
// thread, which that loop dispatches: `answer` gets the window of the class
// once there is one.
class Answer {
public:
    Answer(const char* cls, std::function<void(HWND)> answer) : cls_(cls), answer_(std::move(answer)) {
        current_ = this;
        timer_ = ::SetTimer(nullptr, 0, 50, &Answer::Tick);
    }
    ~Answer() {
        ::KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    bool answered = false;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Answer* self = current_;
        if (self == nullptr || self->answered) return;
        DWORD pid = 0;
        for (HWND h = ::FindWindowExA(nullptr, nullptr, self->cls_, nullptr); h;
             h = ::FindWindowExA(nullptr, h, self->cls_, nullptr)) {
            ::GetWindowThreadProcessId(h, &pid);
            if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(h)) continue;
            self->answered = true;
            self->answer_(h);
            return;
        }
    }
    static inline Answer* current_ = nullptr;
    const char* cls_;
    std::function<void(HWND)> answer_;
    UINT_PTR timer_;
};

// Add running: a menu of the programs that run now, by name, below the
// button; the one picked becomes a rule, for the high side and while in
// front, with its path.
TEST_F(ProgramsDialogShell, AddRunningPicksFromTheProgramsThatRun) {
    programs.OnListRunning = [] {
        return std::vector<IProgramWatchPort::Image>{{"C:\\A\\alpha.exe", "alpha.exe"},
                                                     {"C:\\B\\beta & co.exe", "beta & co.exe"}};
    };
    const HWND dialog = ShowIt();
    {
        // The second item: down to the first, down again, Enter.
        const Answer answer("#32768", [](HWND menu) {
            for (const WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) ::PostMessageW(menu, WM_KEYDOWN, key, 0);
        });
        ::SendMessageW(Button(dialog, "Add r&unning..."), BM_CLICK, 0, 0);
        EXPECT_TRUE(answer.answered) << "no menu";
    }
    ASSERT_EQ(programs.Rules().size(), 1u);
    EXPECT_EQ(programs.Rules()[0],
              Rule("beta & co.exe", SchemeSide::High, RuleWhen::InFront, "C:\\B\\beta & co.exe"));
    EXPECT_EQ(Lines(Child(dialog, "ListBox")), (std::vector<std::string>{"beta & co.exe\thigh\tin front"}));
    EXPECT_EQ(changes, 1);
}

// Add: the system's Open dialog; the file picked becomes a rule by its file
// name, with its full path. A cancelled dialog adds nothing.
TEST_F(ProgramsDialogShell, AddTakesTheFileThatTheOpenDialogPicks) {
    wchar_t self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    const std::wstring path(self, length);
    const HWND dialog = ShowIt();
    const auto add = [&](bool ok) {
        // The file name's box of the Explorer-style dialog (cmb13), then OK or Cancel.
        const Answer answer("#32770", [&](HWND open) {
            if (ok) ::SetDlgItemTextW(open, 0x47c, path.c_str());
            ::PostMessageW(open, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
        });
        ::SendMessageW(Button(dialog, "&Add..."), BM_CLICK, 0, 0);
        EXPECT_TRUE(answer.answered) << "no Open dialog";
    };
    add(false);
    EXPECT_TRUE(programs.Rules().empty()) << "a cancelled dialog added a rule";
    add(true);
    ASSERT_EQ(programs.Rules().size(), 1u);
    const std::string utf8 = WideText(path);
    EXPECT_EQ(programs.Rules()[0].path, utf8);
    EXPECT_EQ(programs.Rules()[0].name, utf8.substr(utf8.find_last_of('\\') + 1));
    EXPECT_EQ(changes, 1);
}

// However the user closes it, it only goes out of sight: the owner is asked
// nothing, the program goes on, and the next Show brings it back with the
// rules. At the end it is gone.
TEST(ProgramsDialogClose, AnyCloseHidesItAndAShowBringsItBack) {
    struct Case {
        const char* name;
        bool toTheList;  // a key typed in the list, or a message to the window
        UINT msg;
        WPARAM wParam;
    } cases[] = {
        {"the title bar's close", false, WM_SYSCOMMAND, SC_CLOSE},
        {"Esc in the list", true, WM_KEYDOWN, VK_ESCAPE},
        {"Enter in the list", true, WM_KEYDOWN, VK_RETURN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramsDialog programs;
        Owner owner;
        win32::WindowShell shell(::GetModuleHandleA(nullptr));
        ASSERT_TRUE(shell.Create(Description(programs), owner, owner));
        programs.SetRules(kTwoRules);
        HWND dialog = nullptr;
        owner.duringCreation = [&] {
            programs.Show();
            dialog = DialogOf();
            ASSERT_NE(dialog, nullptr);
            ::PostMessageA(c.toTheList ? Child(dialog, "ListBox") : dialog, c.msg, c.wParam, 0);
            // From the loop, after the close.
            shell.PostTask([&] {
                EXPECT_TRUE(::IsWindow(dialog)) << "destroyed";
                EXPECT_FALSE(::IsWindowVisible(dialog)) << "still shown";
                EXPECT_FALSE(programs.Visible());
                EXPECT_FALSE(shell.Ending()) << "the close ended the program";
                EXPECT_EQ(programs.Rules(), kTwoRules) << "the close changed the rules";
                programs.Show();
                EXPECT_TRUE(::IsWindowVisible(dialog)) << "not shown again";
                EXPECT_EQ(Lines(Child(dialog, "ListBox")).size(), 2u);
                shell.Terminate();
            });
        };
        EXPECT_EQ(shell.Run(), 0);
        for (const char* asked : {"close", "may close?"})
            EXPECT_EQ(std::count(owner.log.begin(), owner.log.end(), asked), 0)
                << "the owner was asked: " << asked;
        EXPECT_EQ(DialogOf(), nullptr) << "it outlived the shell";
    }
}

// Tab goes through the list, the three buttons, the two boxes and Close, in
// that order, and back to the list.
TEST(ProgramsDialogKeys, TabGoesThroughTheControlsInOrder) {
    ProgramsDialog programs;
    Owner owner;
    win32::WindowShell shell(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(shell.Create(Description(programs), owner, owner));
    programs.SetRules(kTwoRules);
    std::vector<std::string> visited;
    const auto record = [&] {
        const HWND focus = ::GetFocus();
        char cls[32] = {};
        ::GetClassNameA(focus, cls, sizeof cls);
        visited.push_back(std::string(cls) + "|" + TextOf(focus));
    };
    // Where the keyboard is, then a Tab from the loop, and the same again
    // once the loop has handled it.
    std::function<void(int)> step = [&](int left) {
        record();
        if (left == 0) {
            shell.Terminate();
            return;
        }
        ::PostMessageA(::GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        shell.PostTask([&step, left] { step(left - 1); });
    };
    owner.duringCreation = [&] {
        // From the loop, once the shell has shown its own window.
        shell.PostTask([&] {
            programs.Show();
            ASSERT_NE(DialogOf(), nullptr);
            step(7);
        });
    };
    EXPECT_EQ(shell.Run(), 0);
    EXPECT_EQ(visited, (std::vector<std::string>{"ListBox|", "Button|&Add...", "Button|Add r&unning...",
                                                 "Button|&Remove", "ComboBox|high", "ComboBox|in front",
                                                 "Button|&Close", "ListBox|"}));
}

}  // namespace
}  // namespace kvl::test
