// The program's window classes, each registered by the first window of its kind.
#pragma once

#include <windows.h>

#include "util/result.h"

namespace torvanel::platform::win32 {

// Registers |window_class| in this module, unless it already is. Its size and module, and an
// arrow cursor when it names none, are filled in here; the rest is the caller's.
[[nodiscard]] Result<> register_window_class(WNDCLASSEXW window_class);

}  // namespace torvanel::platform::win32
