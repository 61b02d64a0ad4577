// The native half of the history window: a top-level window of its own
// class, the graph of the load painted on top and the lines in a standard
// list box below it, which screen readers and other programs read as any
// list. It is made at its first showing; a close hides it, and while it is
// hidden or minimised a redraw only notes that the lines are out of date.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "controls/HistoryWindow.h"
#include "platform/win32/Handles.h"

namespace kvl::win32 {

class HistoryWindowPeer final : public IHistoryPeer {
public:
    // The component, the instance and the two icons outlive the peer; the
    // window's class is `className`.
    HistoryWindowPeer(HistoryWindow& component, HINSTANCE instance, std::string className, HICON icon,
                      HICON smallIcon);
    // Detaches from the component, then the window goes, then what it drew with.
    ~HistoryWindowPeer() override;
    HistoryWindowPeer(const HistoryWindowPeer&) = delete;
    HistoryWindowPeer& operator=(const HistoryWindowPeer&) = delete;

    void Show() override;
    // Shown and not minimised: what the user can see.
    bool Visible() const override;
    void Draw(const HistoryPicture& picture) override;

    // The dialog keyboard interface of its window (Esc closes it, Tab moves
    // on), for a message of the loop; true when it took the message.
    bool TakesDialogMessage(MSG& msg) noexcept;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    bool Make() noexcept;
    int Scale(int pixels) const noexcept;
    RECT GraphRect() const noexcept;
    // Font, list, back buffer and pens at the window's DPI.
    void Place() noexcept;
    void MakeTools() noexcept;
    void MakeBuffer() noexcept;
    void ReleaseBuffer() noexcept;
    void FillList(bool keepPlace) noexcept;
    void EraseAround(HDC dc) const noexcept;
    void PaintGraph(HDC dc) noexcept;
    void Render(HDC dc, int width, int height) const noexcept;
    void Rescale(UINT dpi, const RECT& suggested) noexcept;

    HistoryWindow& component_;
    HINSTANCE instance_;
    std::string className_;  // the class keeps its address
    HICON icon_, smallIcon_;
    WindowClass class_;
    UniqueWindow window_;
    HWND list_ = nullptr;  // a child: it goes with the window
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    bool listStale_ = true;            // a redraw came while the user could not see it
    std::vector<std::string> listed_;  // what the list holds
    UniqueFont font_;
    // The graph is drawn whole into the buffer, then copied, so that no
    // stage of it ever reaches the screen.
    UniqueDC buffer_;
    UniqueBitmap bitmap_;
    HGDIOBJ bufferDefault_ = nullptr;  // the buffer's own bitmap, back in it before the release
    UniqueBrush shades_[3];            // by HistorySide
    UniquePen loadPen_, lowPen_, highPen_, markPen_;
};

}  // namespace kvl::win32
