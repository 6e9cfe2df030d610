// Finds the WebView2 loader beside the executable and asks it whether a runtime is installed.
#pragma once

#include <string>

#include "util/result.h"

namespace torvanel::platform::win32 {

inline constexpr wchar_t webview2_loader_name[] = L"WebView2Loader.dll";

// The folder of the running executable, with a trailing backslash.
[[nodiscard]] std::wstring executable_folder();

// The installed runtime's version. An error when the loader is missing beside the executable
// or finds no runtime: to the user both mean that the runtime is missing.
[[nodiscard]] Result<std::wstring> find_webview2_runtime();

}  // namespace torvanel::platform::win32
