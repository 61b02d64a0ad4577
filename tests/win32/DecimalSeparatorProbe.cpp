// Writes UserLocale's decimal separator to standard output, as a process
// that starts after the user changed it sees it: UserLocaleTest runs it.
#include <windows.h>

#include <string>

#include "platform/win32/Win32SystemPorts.h"

int main() {
    kvl::win32::UserLocale locale;
    const std::string separator = locale.DecimalSeparator();
    DWORD written = 0;
    const BOOL ok = ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), separator.data(),
                                static_cast<DWORD>(separator.size()), &written, nullptr);
    return ok && written == separator.size() ? 0 : 1;
}
