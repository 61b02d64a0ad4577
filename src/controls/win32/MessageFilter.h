// The messages a window takes from processes of a lower integrity level. An
// elevated program's window would otherwise drop every message above
// WM_USER that such a process sends or posts: the shell's "TaskbarCreated"
// after Explorer restarts, and the requests of a copy started normally.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

namespace kvl::win32 {

// ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, NULL) for each
// message, looked up in user32 at run time: systems before Windows 7 lack
// it. Returns how many the system allowed.
std::size_t AllowFromLowerIntegrity(HWND window, std::span<const UINT> messages) noexcept;

}  // namespace kvl::win32
