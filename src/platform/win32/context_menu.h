// The engine's right-click menu, less the entries that would open a new window: this program
// opens none, so they would do nothing. Loop thread only, like the web view.
#pragma once

#include <windows.h>
// windows.h first: the SDK header needs its types.
#include <WebView2.h>

#include <functional>
#include <string_view>

namespace torvanel::platform::win32 {

// Whether the entry the engine names |name| would open a new window.
[[nodiscard]] bool opens_a_new_window(std::wstring_view name);

// From now on, every menu |webview| shows goes without those entries; |on_failure| hears of a
// menu that could not be pruned (it is shown as the engine made it). A runtime without the
// menu's event (before ICoreWebView2_11) keeps its menu: S_OK, and nothing done.
[[nodiscard]] HRESULT drop_new_window_entries(ICoreWebView2& webview,
                                              std::function<void(HRESULT)> on_failure);

}  // namespace torvanel::platform::win32
