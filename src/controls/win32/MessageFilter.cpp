#include "controls/win32/MessageFilter.h"

#include <type_traits>

namespace kvl::win32 {
namespace {

// BOOL WINAPI ChangeWindowMessageFilterEx(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT),
// declared here from its documentation: an import of it would stop the
// program from loading on older systems. WINAPI is __stdcall on i686, where
// the function pops its 16 bytes of arguments (_ChangeWindowMessageFilterEx@16
// in the import library); a pointer of another convention or size would
// unbalance the stack of the shipped 32-bit program.
using ChangeFilterFn = BOOL(WINAPI*)(HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT changeInfo);
constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW

// The toolchain's own declaration, never called, agrees, convention included.
static_assert(std::is_same_v<ChangeFilterFn, decltype(&::ChangeWindowMessageFilterEx)>);

}  // namespace

std::size_t AllowFromLowerIntegrity(HWND window, std::span<const UINT> messages) noexcept {
    const HMODULE user32 = ::GetModuleHandleA("user32.dll");
    if (user32 == nullptr || window == nullptr) return 0;
    // FARPROC stands for any function; it is cast back to the documented type.
    const auto change = reinterpret_cast<ChangeFilterFn>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "ChangeWindowMessageFilterEx")));
    if (change == nullptr) return 0;
    std::size_t allowed = 0;
    for (const UINT message : messages)
        if (message != 0 && change(window, message, kAllow, nullptr) != FALSE) ++allowed;
    return allowed;
}

}  // namespace kvl::win32
