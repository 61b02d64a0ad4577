// Times how long programs take from their start to a visible window, from
// inside the system they run on, so that the launching shell's own start-up
// is not counted:
//
//   StartWatch ROUNDS KEY EXE MSG [EXE MSG]...
//
// Starts each EXE in turn, ROUNDS times over, and prints one line a start:
//   NAME ROUND MILLISECONDS END_MILLISECONDS
// MILLISECONDS from just before CreateProcess to the first poll that sees a
// visible top-level window of the new process. Then posts MSG (a number in
// any C base) to that window, which must end the program, and waits for it:
// END_MILLISECONDS from the post to the end of the process.
// KEY, a key under HKEY_CURRENT_USER, is deleted before every start ("-":
// none), so that each start is a first start. Exit code 1 when a program
// showed no window or did not end.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

const char* BaseName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

double Milliseconds(LONGLONG ticks, const LARGE_INTEGER& frequency) {
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

// Returns false when the program showed no window or did not end.
bool TimeOneStart(const char* exe, UINT closeMsg, int round) {
    char commandLine[MAX_PATH + 3];
    std::snprintf(commandLine, sizeof commandLine, "\"%s\"", exe);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency, started, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    if (!CreateProcessA(exe, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "StartWatch: cannot start %s (error %lu)\n", exe, GetLastError());
        return false;
    }
    Search search{process.dwProcessId, nullptr};
    bool ended = false;
    for (;;) {
        EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
        QueryPerformanceCounter(&now);
        if (search.found != nullptr) break;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (now.QuadPart - started.QuadPart > 30 * frequency.QuadPart) break;
        Sleep(1);
    }
    bool ok = search.found != nullptr;
    LARGE_INTEGER closing = now, gone = now;
    if (!ok) {
        std::fprintf(stderr, "StartWatch: %s %s\n", exe,
                     ended ? "ended without a window" : "showed no window");
    } else {
        PostMessageA(search.found, closeMsg, 0, 0);
        QueryPerformanceCounter(&closing);
    }
    if (!ended) {
        if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0) {
            QueryPerformanceCounter(&gone);
        } else {
            std::fprintf(stderr, "StartWatch: %s did not end; terminating it\n", exe);
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
            ok = false;
        }
    }
    if (ok) {
        std::printf("%s %d %.1f %.1f\n", BaseName(exe), round,
                    Milliseconds(now.QuadPart - started.QuadPart, frequency),
                    Milliseconds(gone.QuadPart - closing.QuadPart, frequency));
        std::fflush(stdout);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: StartWatch ROUNDS KEY EXE MSG [EXE MSG]...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const char* key = argv[2];
    bool ok = true;
    for (int round = 1; round <= rounds; ++round) {
        for (int i = 3; i + 1 < argc; i += 2) {
            if (std::strcmp(key, "-") != 0) RegDeleteKeyA(HKEY_CURRENT_USER, key);
            ok = TimeOneStart(argv[i], static_cast<UINT>(std::strtoul(argv[i + 1], nullptr, 0)), round) && ok;
        }
    }
    return ok ? 0 : 1;
}
