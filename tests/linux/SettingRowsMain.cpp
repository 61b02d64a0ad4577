// settings_rows: prints the program's stored settings for tests/linux/e2e.sh
// (the lines of SettingRowsText.h).
#include <cstdio>

#include "SettingRowsText.h"

int main() {
    return std::fputs(kvl::test::SettingRowsText().c_str(), stdout) < 0 ? 1 : 0;
}
