// Writes ProgramPath() to standard output, as a program started from some
// other folder sees it: LogonStartTest copies it into a folder whose name
// the ANSI code page cannot hold, and runs it there.
#include <windows.h>

#include <string>

#include "platform/win32/Win32SystemPorts.h"

int main() {
    const std::string path = kvl::win32::ProgramPath();
    DWORD written = 0;
    const BOOL ok = ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), path.data(),
                                static_cast<DWORD>(path.size()), &written, nullptr);
    return ok && written == path.size() && !path.empty() ? 0 : 1;
}
