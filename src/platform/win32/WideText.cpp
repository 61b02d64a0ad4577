#include "platform/win32/WideText.h"

#include <climits>

namespace kvl::win32 {

bool WideFromUtf8(std::string_view text, std::wstring& wide) noexcept {
    wide.clear();
    if (text.empty()) return true;
    if (text.size() > INT_MAX) return false;
    const int length = static_cast<int>(text.size());
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (units <= 0) return false;
    try {
        wide.resize(static_cast<std::size_t>(units));
    } catch (...) {
        return false;
    }
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), units) ==
           units;
}

std::string NarrowFromWide(UINT codePage, const wchar_t* wide, std::size_t units) {
    if (units == 0 || units > INT_MAX) return std::string();
    const int count = static_cast<int>(units);
    const int bytes = ::WideCharToMultiByte(codePage, 0, wide, count, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<std::size_t>(bytes), '\0');
    const int written = ::WideCharToMultiByte(codePage, 0, wide, count, out.data(), bytes, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

std::string Utf8FromWide(const wchar_t* wide, std::size_t units) {
    return NarrowFromWide(CP_UTF8, wide, units);
}

}  // namespace kvl::win32
