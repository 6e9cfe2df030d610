// The task dialog shown when no WebView2 runtime can be found.
#pragma once

#include <functional>
#include <string>

namespace torvanel::platform::win32 {

inline constexpr wchar_t missing_runtime_title[] = L"Error";

// The dialog's text, the download page given as its hyperlink.
[[nodiscard]] std::wstring missing_runtime_text(const std::wstring& download_url);

// What the dialog does with one of its notifications: only a click on the hyperlink does
// anything, and then it hands the link's address to |open|.
enum class DialogNotification { HyperlinkClicked, Other };
void on_missing_runtime_notification(DialogNotification notification, const wchar_t* address,
                                     const std::function<void(const wchar_t*)>& open);

// Shows the dialog without an owner and returns once the user has closed it.
void show_missing_runtime_dialog(const std::wstring& download_url);

}  // namespace torvanel::platform::win32
