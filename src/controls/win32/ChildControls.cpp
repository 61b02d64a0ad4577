#include "controls/win32/ChildControls.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/win32/Handles.h"

namespace kvl::win32 {
namespace {

constexpr int kDroppedItems = 8;  // items the open list of a combo box shows

std::string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    const int copied = ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

}  // namespace

void RegisterControlClasses() noexcept {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
}

// Siblings clip each other: a label whose text runs long (a wider font than
// designed for) stays beneath the control created before it.
bool ChildControl::Create(HWND parent) {
    window_ = ::CreateWindowExA(
        0, ClassName(), InitialText(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | Style(),
        owner_.Scale(row_.left), owner_.Scale(row_.top), Width(), owner_.Scale(row_.height), parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), owner_.Instance(), nullptr);
    if (window_ == nullptr) return false;
    ::SendMessageA(window_, WM_SETFONT,
                   reinterpret_cast<WPARAM>(owner_.Font(row_.kind == ControlKind::BoldLabel)), FALSE);
    Placed();
    Attach();
    return true;
}

bool ShownWithin(HWND window, HWND top) noexcept {
    for (; window != nullptr && window != top; window = ::GetParent(window))
        if ((::GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) == 0) return false;
    return window == top;
}

bool ChildControl::Shown() const noexcept {
    return ShownWithin(window_, ::GetParent(window_));
}

// The focus of a combo box is in its edit field, a child of its own.
void ChildControl::ShowControl(bool visible) noexcept {
    const HWND parent = ::GetParent(window_);
    const HWND focus = ::GetFocus();
    if (!visible && parent != nullptr && (focus == window_ || ::IsChild(window_, focus)))
        ::SetFocus(::GetNextDlgTabItem(parent, window_, FALSE));
    ::ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

int ChildControl::Width() const noexcept {
    return owner_.Scale(row_.width);
}

void ChildControl::Place() noexcept {
    ::SendMessageA(window_, WM_SETFONT,
                   reinterpret_cast<WPARAM>(owner_.Font(row_.kind == ControlKind::BoldLabel)), FALSE);
    ::SetWindowPos(window_, nullptr, owner_.Scale(row_.left), owner_.Scale(row_.top),
                   owner_.Scale(row_.width), owner_.Scale(row_.height), SWP_NOZORDER | SWP_NOACTIVATE);
    Placed();
    ::InvalidateRect(window_, nullptr, TRUE);
}

namespace {

class LabelControl final : public ChildControl, public ITextPeer {
public:
    LabelControl(IControlOwner& owner, const ControlLayout& row, int id)
        : ChildControl(owner, row, id), text_(row.label->Caption()) {}
    ~LabelControl() override { row_.label->SetPeer(nullptr); }

    // The label was made with the text it shows: attaching sends nothing.
    void SetText(std::string_view text) override {
        if (text == text_) return;
        text_.assign(text.data(), text.size());
        ::SetWindowTextA(window_, text_.c_str());
        FitText();
    }
    void SetVisible(bool visible) override { ShowControl(visible); }
    void Command(WORD code) noexcept override {
        if (code == STN_CLICKED) owner_.Call([this] { row_.label->Click(); });
    }

protected:
    const char* ClassName() const noexcept override { return "STATIC"; }
    const char* InitialText() const noexcept override { return text_.c_str(); }
    DWORD Style() const noexcept override {
        return SS_LEFT | SS_NOPREFIX | (row_.kind == ControlKind::ClickLabel ? SS_NOTIFY : 0);
    }
    int Width() const noexcept override { return TextWidth(); }
    void Attach() override { row_.label->SetPeer(this); }
    void Placed() noexcept override { FitText(); }

private:
    // A label is as wide as its text, from the layout's left edge: the layout
    // holds the widths of the texts the labels are designed with, and a
    // marker designed as " " must still show "Active" whole.
    // A text of several lines (a status with what failed below it) is as
    // wide as its widest line, and each line as tall as the layout's row.
    int TextWidth() const noexcept {
        const bool bold = row_.kind == ControlKind::BoldLabel;
        const std::string_view text = text_;
        int widest = 1;
        for (std::size_t begin = 0; begin <= text.size();) {
            const std::size_t end = std::min(text.find('\n', begin), text.size());
            widest = std::max(widest, owner_.TextWidth(text.substr(begin, end - begin), bold));
            begin = end + 1;
        }
        return widest;
    }
    int Lines() const noexcept { return 1 + static_cast<int>(std::count(text_.begin(), text_.end(), '\n')); }
    void FitText() noexcept {
        const int width = TextWidth();
        const int height = owner_.Scale(row_.height) * Lines();
        RECT now{};
        ::GetWindowRect(window_, &now);
        if (now.right - now.left == width && now.bottom - now.top == height) return;
        ::SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The text was drawn at the old width when it was set.
        ::InvalidateRect(window_, nullptr, TRUE);
    }

    std::string text_;
};

class ComboControl final : public ChildControl, public IComboBoxPeer {
public:
    using ChildControl::ChildControl;
    ~ComboControl() override { row_.comboBox->SetPeer(nullptr); }

    void AddItem(const std::string& text) override {
        const Quiet quiet(*this);
        ::SendMessageA(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    void SetItemIndex(int index) override {
        const Quiet quiet(*this);
        if (index >= 0) {
            ::SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            return;
        }
        // Clearing the selection clears the edit field too; the component keeps its text.
        const std::string text = WindowText(window_);
        ::SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::SetWindowTextA(window_, text.c_str());
    }
    void SetText(const std::string& text) override {
        const Quiet quiet(*this);
        ::SetWindowTextA(window_, text.c_str());
    }
    void SetVisible(bool visible) override { ShowControl(visible); }
    void Command(WORD code) noexcept override {
        if (quiet_) return;  // the control reporting a change made from code
        if (code == CBN_SELCHANGE) {
            const auto index = static_cast<int>(::SendMessageA(window_, CB_GETCURSEL, 0, 0));
            owner_.Call([this, index] { row_.comboBox->UserPicked(index); });
        } else if (code == CBN_EDITCHANGE) {
            owner_.Call([this] { row_.comboBox->UserTyped(WindowText(window_)); });
        }
    }

protected:
    const char* ClassName() const noexcept override { return "COMBOBOX"; }
    DWORD Style() const noexcept override { return WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL; }
    void Attach() override { row_.comboBox->SetPeer(this); }
    // The closed height follows the font; the window's height is the open
    // one, with room for the list.
    void Placed() noexcept override {
        ::SendMessageA(window_, CB_SETMINVISIBLE, kDroppedItems, 0);
        RECT closed{};
        ::GetWindowRect(window_, &closed);
        const auto item = static_cast<int>(::SendMessageA(window_, CB_GETITEMHEIGHT, 0, 0));
        const int open = closed.bottom - closed.top + kDroppedItems * std::max(item, 1) + 2;
        ::SetWindowPos(window_, nullptr, 0, 0, owner_.Scale(row_.width), open,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

private:
    class Quiet {
    public:
        explicit Quiet(ComboControl& c) noexcept : c_(c), was_(c.quiet_) { c_.quiet_ = true; }
        ~Quiet() { c_.quiet_ = was_; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        ComboControl& c_;
        bool was_;
    };
    bool quiet_ = false;
};

class TrackBarControl final : public ChildControl, public ITrackBarPeer {
public:
    using ChildControl::ChildControl;
    ~TrackBarControl() override { row_.trackBar->SetPeer(nullptr); }

    void SetPosition(int position) override {
        ::SendMessageA(window_, TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
    }
    // The end of a move repeats the position of the step before it.
    void Scroll(WORD code) noexcept override {
        if (code == TB_ENDTRACK) return;
        const auto position = static_cast<int>(::SendMessageA(window_, TBM_GETPOS, 0, 0));
        owner_.Call([this, position] { row_.trackBar->UserMoved(position); });
    }

protected:
    const char* ClassName() const noexcept override { return TRACKBAR_CLASSA; }
    DWORD Style() const noexcept override { return WS_TABSTOP | TBS_HORZ | TBS_AUTOTICKS | TBS_FIXEDLENGTH; }
    void Attach() override {
        const TrackBar& bar = *row_.trackBar;
        ::SendMessageA(window_, TBM_SETRANGEMIN, FALSE, bar.Min);
        ::SendMessageA(window_, TBM_SETRANGEMAX, FALSE, bar.Max);
        ::SendMessageA(window_, TBM_SETPAGESIZE, 0, bar.PageSize);
        ::SendMessageA(window_, TBM_SETLINESIZE, 0, TrackBar::LineSize);
        ::SendMessageA(window_, TBM_SETTICFREQ, static_cast<WPARAM>(bar.Frequency), 0);
        row_.trackBar->SetPeer(this);
    }
    void Placed() noexcept override {
        ::SendMessageA(window_, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(owner_.Scale(TrackBar::ThumbLength)),
                       0);
    }
};

class ButtonControl final : public ChildControl {
public:
    using ChildControl::ChildControl;
    void Command(WORD code) noexcept override {
        if (code == BN_CLICKED) owner_.Call([this] { row_.button->Click(); });
    }

protected:
    const char* ClassName() const noexcept override { return "BUTTON"; }
    const char* InitialText() const noexcept override { return row_.button->Caption().c_str(); }
    DWORD Style() const noexcept override { return WS_TABSTOP | BS_PUSHBUTTON; }
    void Attach() override {}
};

// Holds one of the state icons; it lies below the client area.
class ImageControl final : public ChildControl {
public:
    using ChildControl::ChildControl;

protected:
    const char* ClassName() const noexcept override { return "STATIC"; }
    DWORD Style() const noexcept override { return SS_ICON; }
    void Attach() override {
        ::SendMessageA(window_, STM_SETICON, reinterpret_cast<WPARAM>(owner_.Icon(row_.image)), 0);
    }
};

}  // namespace

std::unique_ptr<ChildControl> MakeControl(IControlOwner& owner, const ControlLayout& row, int id) {
    switch (row.kind) {
        case ControlKind::Label:
        case ControlKind::BoldLabel:
        case ControlKind::ClickLabel:
            return std::make_unique<LabelControl>(owner, row, id);
        case ControlKind::ComboBox:
            return std::make_unique<ComboControl>(owner, row, id);
        case ControlKind::TrackBar:
            return std::make_unique<TrackBarControl>(owner, row, id);
        case ControlKind::Button:
            return std::make_unique<ButtonControl>(owner, row, id);
        case ControlKind::Image:
            return std::make_unique<ImageControl>(owner, row, id);
    }
    return nullptr;
}

}  // namespace kvl::win32
