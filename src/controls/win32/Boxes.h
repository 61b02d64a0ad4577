// The modal boxes of the application, owned by its window.
#pragma once

#include <windows.h>

namespace kvl::win32 {

void NoticeBox(HWND owner, const char* text, const char* caption) noexcept;  // no icon, OK
void ErrorBox(HWND owner, const char* text, const char* caption) noexcept;   // stop icon, OK
// Question icon, "&Yes" (the default) and "Cancel" (also Esc); true for "&Yes".
bool ConfirmBox(HWND owner, const char* text, const char* caption) noexcept;

}  // namespace kvl::win32
