// The history window as the shell hosts it, driven through its portable
// component as the tray menu's item does: what it shows when it comes up,
// a redraw's lines, the close that only hides it, a redraw that does nothing
// while the user cannot see the window, and the graph's time axis and shades
// as it paints them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RecordingOwner.h"
#include "controls/HistoryWindow.h"
#include "controls/win32/Dpi.h"
#include "controls/win32/WindowShell.h"

namespace kvl::test {
namespace {

constexpr char kClassName[] = "KVLHistoryTest";
constexpr char kHistoryClass[] = "KVLHistoryTestHistory";

class Owner final : public RecordingOwner, public win32::IMessageHook {
public:
    bool HookMessage(const Message&) override { return false; }
};

win32::WindowDescription Description(HistoryWindow& history) {
    return {{"history test", 200, 100, {}, nullptr, nullptr, nullptr, &history},
            kClassName,
            {1, 2, 3},
            {},
            {},
            nullptr};
}

HWND HistoryOf() {
    return ::FindWindowExA(nullptr, nullptr, kHistoryClass, HistoryWindow::kTitle);
}

HWND ListOf(HWND window) {
    return ::FindWindowExA(window, nullptr, "ListBox", nullptr);
}

std::vector<std::string> Lines(HWND list) {
    std::vector<std::string> lines;
    const auto count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string text(static_cast<std::size_t>(::SendMessageA(list, LB_GETTEXTLEN, i, 0)) + 1, '\0');
        text.resize(static_cast<std::size_t>(
            ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        lines.push_back(text);
    }
    return lines;
}

HistoryPicture WithLines(std::vector<std::string> lines) {
    HistoryPicture picture;
    picture.lines = std::move(lines);
    return picture;
}

// The component outlives the shell, as the form's does.
class HistoryWindowShell : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(shell.Create(Description(history), owner, owner)); }

    HistoryWindow history;
    Owner owner;
    win32::WindowShell shell{::GetModuleHandleA(nullptr)};
};

// Made only when asked for; then up with its title, its client size at the
// system's DPI, the owner's first picture in its list as given (newest
// first) and the keyboard in the list.
TEST_F(HistoryWindowShell, ShowingBringsItUpWithTheOwnersFirstPicture) {
    const std::vector<std::string> lines = {"12:03:10 Balanced (load 91%)", "12:01:00 Power saver (click)",
                                            "11:58:42 Balanced (load 88%)"};
    history.OnShow = [&] { history.Draw(WithLines(lines)); };
    EXPECT_EQ(HistoryOf(), nullptr) << "made before anyone asked for it";
    EXPECT_FALSE(history.Visible());

    history.Show();
    const HWND window = HistoryOf();
    ASSERT_NE(window, nullptr) << "no window of its class titled " << HistoryWindow::kTitle;
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_TRUE(history.Visible());
    RECT client{};
    ::GetClientRect(window, &client);
    const UINT dpi = win32::WindowDpi(window);
    EXPECT_EQ(client.right, win32::ScaleTo(HistoryWindow::kClientWidth, dpi));
    EXPECT_EQ(client.bottom, win32::ScaleTo(HistoryWindow::kClientHeight, dpi));
    const HWND list = ListOf(window);
    ASSERT_NE(list, nullptr) << "no standard list box";
    EXPECT_EQ(Lines(list), lines);
    EXPECT_EQ(::GetFocus(), list);
}

// Each redraw puts its own lines in place of the last ones, whatever their number.
TEST_F(HistoryWindowShell, ARedrawReplacesTheLines) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"a newer line on top", {"4 newest", "3", "2", "1"}},
        {"fewer lines", {"9"}},
        {"none", {}},
        {"lines again", {"b", "a"}},
    };
    history.Draw(WithLines({"3", "2", "1"}));
    history.Show();
    const HWND list = ListOf(HistoryOf());
    ASSERT_EQ(Lines(list), (std::vector<std::string>{"3", "2", "1"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history.Draw(WithLines(c.lines));
        EXPECT_EQ(Lines(list), c.lines);
    }
}

std::string ChosenLine(HWND list) {
    const auto chosen = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (chosen < 0) return "<none>";
    std::string text(static_cast<std::size_t>(::SendMessageA(list, LB_GETTEXTLEN, chosen, 0)) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        ::SendMessageA(list, LB_GETTEXT, chosen, reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

// A user who scrolled down to older lines stays there as new ones come, and
// the line chosen stays chosen; a window that comes up anew shows the newest.
TEST_F(HistoryWindowShell, TheUsersPlaceAndChoiceOutliveARedrawUntilTheWindowComesUpAnew) {
    std::vector<std::string> lines;
    for (int i = 60; i > 0; --i) lines.push_back("line " + std::to_string(i));
    history.Draw(WithLines(lines));
    history.Show();
    const HWND window = HistoryOf();
    const HWND list = ListOf(window);
    ::SendMessageA(list, LB_SETCURSEL, 22, 0);
    ::SendMessageA(list, LB_SETTOPINDEX, 20, 0);
    ASSERT_EQ(::SendMessageA(list, LB_GETTOPINDEX, 0, 0), 20);
    ASSERT_EQ(ChosenLine(list), "line 38");
    lines.insert(lines.begin(), "line 61");
    history.Draw(WithLines(lines));
    EXPECT_EQ(Lines(list).front(), "line 61");
    EXPECT_EQ(::SendMessageA(list, LB_GETTOPINDEX, 0, 0), 20);
    EXPECT_EQ(ChosenLine(list), "line 38");
    ::SendMessageA(window, WM_CLOSE, 0, 0);
    history.Show();
    EXPECT_EQ(::SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
}

// However the user closes it, it only goes out of sight: the owner is asked
// nothing, the program goes on, and the next Show brings it back with its
// lines. At the end it is gone.
TEST(HistoryWindowClose, AnyCloseHidesItAndAShowBringsItBack) {
    struct Case {
        const char* name;
        bool toTheList;  // a key typed in the list, or a message to the window
        UINT msg;
        WPARAM wParam;
    } cases[] = {
        {"the title bar's close", false, WM_SYSCOMMAND, SC_CLOSE},
        {"a close asked of the window", false, WM_CLOSE, 0},
        {"Esc in the list", true, WM_KEYDOWN, VK_ESCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryWindow history;
        Owner owner;
        win32::WindowShell shell(::GetModuleHandleA(nullptr));
        ASSERT_TRUE(shell.Create(Description(history), owner, owner));
        history.Draw(WithLines({"2", "1"}));
        HWND window = nullptr;
        owner.duringCreation = [&] {
            history.Show();
            window = HistoryOf();
            ASSERT_NE(window, nullptr);
            ::PostMessageA(c.toTheList ? ListOf(window) : window, c.msg, c.wParam, 0);
            // From the loop, after the close.
            shell.PostTask([&] {
                EXPECT_TRUE(::IsWindow(window)) << "destroyed";
                EXPECT_FALSE(::IsWindowVisible(window)) << "still shown";
                EXPECT_FALSE(history.Visible());
                EXPECT_FALSE(shell.Ending()) << "the close ended the program";
                history.Show();
                EXPECT_TRUE(::IsWindowVisible(window)) << "not shown again";
                EXPECT_EQ(Lines(ListOf(window)), (std::vector<std::string>{"2", "1"}));
                shell.Terminate();
            });
        };
        EXPECT_EQ(shell.Run(), 0);
        for (const char* asked : {"close", "may close?"})
            EXPECT_EQ(std::count(owner.log.begin(), owner.log.end(), asked), 0)
                << "the owner was asked: " << asked;
        EXPECT_EQ(HistoryOf(), nullptr) << "it outlived the shell";
    }
}

// Closed or minimised, a redraw touches neither the list nor the screen; the
// lines come when the window does, by the next Show or by a restore from the
// taskbar.
TEST_F(HistoryWindowShell, ARedrawOutOfSightDoesNothingUntilItComesBack) {
    struct Case {
        const char* name;
        std::function<void(HWND)> putAway, bringBack;
    } cases[] = {
        {"closed", [](HWND w) { ::SendMessageA(w, WM_CLOSE, 0, 0); }, [this](HWND) { history.Show(); }},
        {"minimised", [](HWND w) { ::ShowWindow(w, SW_MINIMIZE); },
         [](HWND w) { ::ShowWindow(w, SW_RESTORE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = {"seen"}, after = {"drawn out of sight", "seen"};
        history.Draw(WithLines(before));
        history.Show();
        const HWND window = HistoryOf();
        const HWND list = ListOf(window);
        ::UpdateWindow(window);
        c.putAway(window);
        ASSERT_FALSE(history.Visible());

        history.Draw(WithLines(after));
        EXPECT_EQ(Lines(list), before) << "the list was filled out of sight";
        EXPECT_FALSE(::GetUpdateRect(window, nullptr, FALSE)) << "the window was invalidated";
        EXPECT_FALSE(::GetUpdateRect(list, nullptr, FALSE)) << "the list was invalidated";

        c.bringBack(window);
        EXPECT_TRUE(history.Visible());
        EXPECT_EQ(Lines(list), after);
    }
}

// ---- the graph ------------------------------------------------------------

// The client area as WM_PRINTCLIENT paints it, pixel by pixel.
class Canvas {
public:
    explicit Canvas(HWND window) {
        RECT client{};
        ::GetClientRect(window, &client);
        width_ = client.right;
        height_ = client.bottom;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        dc_ = ::CreateCompatibleDC(nullptr);
        bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<const std::uint8_t*>(bits);
        old_ = ::SelectObject(dc_, bitmap_);
        ::SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
        ::GdiFlush();
    }
    ~Canvas() {
        ::SelectObject(dc_, old_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    COLORREF At(int x, int y) const {
        if (bits_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
        const std::uint8_t* p = bits_ + (static_cast<std::size_t>(y) * width_ + x) * 4;  // B, G, R, unused
        return RGB(p[2], p[1], p[0]);
    }

private:
    int width_ = 0, height_ = 0;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    const std::uint8_t* bits_ = nullptr;
};

// Where the graph lies: above the list and as wide as it, its frame the
// first change from the dialog colour down the list's middle column.
struct GraphArea {
    int left, top, width, height;
    int X(float secondsAgo) const {
        return left + static_cast<int>((width - 1) * (HistoryPicture::kSpanSeconds - secondsAgo) /
                                       HistoryPicture::kSpanSeconds);
    }
    int Y(int percent) const { return top + (height - 1) * (100 - percent) / 100; }
};

GraphArea FindGraph(HWND window, const Canvas& canvas) {
    RECT list{};
    ::GetWindowRect(ListOf(window), &list);
    ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&list), 2);
    const int middle = (list.left + list.right) / 2;
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    int top = 0;
    while (top < list.top && canvas.At(middle, top) == face) ++top;
    int bottom = top;
    while (bottom < list.top && canvas.At(middle, bottom) != face) ++bottom;
    return {list.left, top, list.right - list.left, bottom - top};
}

using Point = HistoryPicture::Point;

// Three checks, oldest first: a check's side shades the graph from its time
// until the next one's, the newest's until now at the right edge; before the
// first the graph shows the window's colour. The shade is the side's, not
// the place's: the same sides in another order shade the same colours.
TEST_F(HistoryWindowShell, TheGraphShadesEachChecksTimeByItsSideNewestOnTheRight) {
    HistoryPicture picture;
    picture.points = {{500, 10, 20, 80, HistorySide::Low},
                      {300, 90, 20, 80, HistorySide::High},
                      {100, 50, 30, 70, HistorySide::None}};
    picture.activations = {300};
    history.Draw(picture);
    history.Show();
    const HWND window = HistoryOf();
    const Canvas first(window);
    const GraphArea g = FindGraph(window, first);
    ASSERT_GT(g.height, 100) << "no graph above the list";
    // Clear of the lines: the load crosses 45 % only near 412 s ago.
    const int row = g.Y(45);
    const COLORREF empty = first.At(g.X(560), row), low = first.At(g.X(350), row),
                   high = first.At(g.X(200), row), none = first.At(g.X(50), row);
    EXPECT_EQ(empty, ::GetSysColor(COLOR_WINDOW)) << "before the first check";
    EXPECT_NE(low, empty);
    EXPECT_NE(high, empty);
    EXPECT_NE(none, empty);
    EXPECT_NE(low, high);
    EXPECT_NE(low, none);
    EXPECT_NE(high, none);

    picture.points[0].side = HistorySide::High;
    picture.points[1].side = HistorySide::None;
    picture.points[2].side = HistorySide::Low;
    history.Draw(picture);
    const Canvas second(window);
    EXPECT_EQ(second.At(g.X(350), row), high);
    EXPECT_EQ(second.At(g.X(200), row), none);
    EXPECT_EQ(second.At(g.X(50), row), low);
}

// The load is a line through each check's point; each threshold is a line at
// the check's own value until the next check, so that it steps where the set
// in force changed; each activation is a mark down the whole graph.
TEST_F(HistoryWindowShell, TheGraphDrawsTheLoadTheThresholdsStepsAndTheActivations) {
    HistoryPicture picture;
    picture.points = {{500, 10, 20, 80, HistorySide::Low},
                      {300, 90, 20, 80, HistorySide::Low},
                      {100, 50, 30, 70, HistorySide::Low}};
    picture.activations = {450};
    history.Draw(picture);
    history.Show();
    const HWND window = HistoryOf();
    const Canvas canvas(window);
    const GraphArea g = FindGraph(window, canvas);
    ASSERT_GT(g.height, 100) << "no graph above the list";
    const COLORREF shade = canvas.At(g.X(400), g.Y(45));
    // Whether anything but the shade lies within two pixels of (x, y).
    const auto drawnNear = [&](int x, int y) {
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (canvas.At(x + dx, y + dy) != shade) return true;
        return false;
    };
    struct Case {
        const char* name;
        float secondsAgo;
        int percent;
        bool drawn;
    } cases[] = {
        {"the load at the newest check", 100, 50, true},
        {"the load between two checks", 400, 50, true},
        {"the load's way back down", 200, 70, true},
        {"the older low threshold", 400, 20, true},
        {"the newer low threshold", 50, 30, true},
        {"no older low threshold after the step", 50, 20, false},
        {"no newer low threshold before the step", 400, 30, false},
        {"the newer high threshold", 50, 70, true},
        {"the activation's mark, high", 450, 95, true},
        {"the activation's mark, low", 450, 5, true},
        {"nothing away from every line", 350, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawnNear(g.X(c.secondsAgo), g.Y(c.percent)), c.drawn);
    }
}

}  // namespace
}  // namespace kvl::test
