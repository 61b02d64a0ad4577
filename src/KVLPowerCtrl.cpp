// Program entry. The main window is not wired in yet: the executable carries
// its resources and ends at once.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
