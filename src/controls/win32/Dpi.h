// Sizes at a window's DPI, with the functions newer than the oldest Windows
// the program runs on looked up at run time.
#pragma once

#include <windows.h>

namespace kvl::win32 {

// The window's DPI; the screen's before per-monitor awareness.
UINT WindowDpi(HWND window) noexcept;

int ScaleTo(int pixels, UINT dpi) noexcept;

// The outer size of a window whose client area is `width` by `height`
// 96-DPI pixels, at `dpi`.
SIZE WindowSizeFor(int width, int height, DWORD style, DWORD exStyle, UINT dpi) noexcept;

}  // namespace kvl::win32
