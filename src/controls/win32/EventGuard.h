// How the native halves run the handlers of the window's owner: through its
// error guard, so that nothing raised crosses a Win32 callback.
#pragma once

#include "controls/ShellClient.h"

namespace kvl::win32 {

using kvl::IEventGuard;

}  // namespace kvl::win32
