/*
 * Finds a window's DPI and converts 96-DPI lengths to pixels at a given DPI; where user32 lacks a
 * newer function, or its call fails, an older one answers instead.
 */
#include "controls/win32/Dpi.h"

#include "platform/win32/Handles.h"

namespace kvl::win32 {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <typename Fn>
Fn User32Function(const char* name) noexcept {
    const HMODULE user32 = ::GetModuleHandleA("user32.dll");
    const FARPROC proc = user32 != nullptr ? ::GetProcAddress(user32, name) : nullptr;
    // Through the one function type every other converts to without a warning.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

UINT WindowDpi(HWND window) noexcept {
    // Looked up once, at the first call; a null result is kept too.
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        // Zero means the handle was not valid; the screen's DPI then serves.
        if (dpi != 0) return dpi;
    }
    const WindowDC screen(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

int ScaleTo(int pixels, UINT dpi) noexcept {
    // MulDiv rounds to nearest: 11 at 120 DPI is 13.75, giving 14.
    return ::MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

SIZE WindowSizeFor(int width, int height, DWORD style, DWORD exStyle, UINT dpi) noexcept {
    static const auto adjustForDpi = User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    RECT r{0, 0, ScaleTo(width, dpi), ScaleTo(height, dpi)};
    // The client size is already scaled, so this adds only the frame, with no menu bar.
    if (adjustForDpi == nullptr || !adjustForDpi(&r, style, FALSE, exStyle, dpi))
        ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
    // The frame pushes left and top below zero, so right and bottom alone would fall short.
    return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace kvl::win32
