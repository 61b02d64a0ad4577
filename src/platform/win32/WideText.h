// Text between the portable code, which holds it as UTF-8, and the system's
// wide functions, which take UTF-16.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kvl::win32 {

// False for what is not UTF-8, which nothing should then be made of.
bool WideFromUtf8(std::string_view text, std::wstring& wide) noexcept;
// UTF-16 text in `codePage`; what the code page lacks becomes its default character.
std::string NarrowFromWide(UINT codePage, const wchar_t* wide, std::size_t units);
std::string Utf8FromWide(const wchar_t* wide, std::size_t units);

}  // namespace kvl::win32
