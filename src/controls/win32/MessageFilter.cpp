/*
 * Opens one window's message filter to a list of messages and counts those let through; with no
 * window or no such function in user32, the count is 0.
 */
#include "controls/win32/MessageFilter.h"

#include <type_traits>

#include "platform/win32/RuntimeFunctions.h"

namespace kvl::win32 {
namespace {

constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW

// The toolchain's own declaration, never called, agrees, convention included.
static_assert(std::is_same_v<fn::ChangeWindowMessageFilterEx, decltype(&::ChangeWindowMessageFilterEx)>);

}  // namespace

std::size_t AllowFromLowerIntegrity(HWND window, std::span<const UINT> messages) noexcept {
    if (window == nullptr) return 0;
    const auto change = KVL_LOOKUP(::GetModuleHandleA("user32.dll"), ChangeWindowMessageFilterEx);
    if (change == nullptr) return 0;
    std::size_t allowed = 0;
    // Zero, which RegisterWindowMessage returns on failure, is skipped; a refusal does not stop
    // the rest.
    for (const UINT message : messages)
        if (message != 0 && change(window, message, kAllow, nullptr) != FALSE) ++allowed;
    return allowed;
}

}  // namespace kvl::win32
