/*
 * Checks the wording of the missing-runtime dialog and its handling of link clicks without showing
 * a dialog. The function that opens an address is passed in, so the test records addresses instead
 * of starting a browser.
 */
#include "platform/win32/missing_runtime_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvanel::platform::win32 {
namespace {

TEST(MissingRuntimeDialog, TextCarriesTheLinkBetweenItsParagraphs) {
    EXPECT_EQ(missing_runtime_text(L"https://example.test/wv2"),
              L"Could not find the WebView2 Runtime.\n\n"
              L"Make sure it is installed or download it from "
              L"<A HREF=\"https://example.test/wv2\">https://example.test/wv2</A>\n\n"
              L"You may have it installed on another user account, but it is not available "
              L"for this one.");
    EXPECT_EQ(std::wstring(missing_runtime_title), L"Error");
}

TEST(MissingRuntimeDialog, OpensTheLinkOnlyWhenItIsClicked) {
    std::vector<std::wstring> opened;
    auto open = [&](const wchar_t* address) { opened.push_back(address); };
    // Each of these two calls lacks one condition: the first has an address but no click, the
    // second a click but no address. Neither may reach open.
    on_missing_runtime_notification(DialogNotification::Other, L"https://example.test/", open);
    on_missing_runtime_notification(DialogNotification::HyperlinkClicked, nullptr, open);
    EXPECT_TRUE(opened.empty());
    on_missing_runtime_notification(DialogNotification::HyperlinkClicked, L"https://example.test/",
                                    open);
    EXPECT_EQ(opened, std::vector<std::wstring>{L"https://example.test/"});
}

}  // namespace
}  // namespace torvanel::platform::win32
