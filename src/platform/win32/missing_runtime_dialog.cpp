/*
 * Tells the user that no WebView2 Runtime was found and offers a link to the download page. The
 * task dialog's callback reduces each notification to a click or something else, and a click has
 * the shell open the link's address. What a notification does is decided in a function that takes
 * the opener as a parameter, so it works without a dialog.
 */
#include "platform/win32/missing_runtime_dialog.h"

#include <windows.h>
// windows.h first: these need its types.
#include <commctrl.h>
#include <shellapi.h>

namespace torvanel::platform::win32 {
namespace {

void open_with_shell(const wchar_t* address) {
    ShellExecuteW(nullptr, nullptr, address, nullptr, nullptr, SW_SHOWNORMAL);
}

HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
    // The lparam holds the link's address for a hyperlink click alone, so the address must not be
    // read for other notifications.
    on_missing_runtime_notification(notification == TDN_HYPERLINK_CLICKED
                                        ? DialogNotification::HyperlinkClicked
                                        : DialogNotification::Other,
                                    reinterpret_cast<const wchar_t*>(lparam), open_with_shell);
    return S_OK;
}

}  // namespace

std::wstring missing_runtime_text(const std::wstring& download_url) {
    return L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it "
           L"from <A HREF=\"" +
           download_url + L"\">" + download_url +
           L"</A>\n\nYou may have it installed on another user account, but it is not "
           L"available for this one.";
}

void on_missing_runtime_notification(DialogNotification notification, const wchar_t* address,
                                     const std::function<void(const wchar_t*)>& open) {
    if (notification == DialogNotification::HyperlinkClicked && address != nullptr) {
        open(address);
    }
}

void show_missing_runtime_dialog(const std::wstring& download_url) {
    // The configuration stores just a pointer to this text, so the string must live until the
    // dialog has closed.
    auto text = missing_runtime_text(download_url);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    // Without the hyperlink flag the A tag would show as ordinary text; the other flag lets Escape
    // and the close button end the dialog.
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = missing_runtime_title;
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.pfCallback = on_notification;
    int button = 0;
    (void)TaskDialogIndirect(&config, &button, nullptr, nullptr);
}

}  // namespace torvanel::platform::win32
