/*
 * Registers window classes with the real system, then reads them back through GetClassInfoExW to
 * check what was stored, and checks the error text when the system refuses one.
 */
#include "platform/win32/window_class.h"

#include <gtest/gtest.h>

#include <string>

namespace torvanel::platform::win32 {
namespace {

TEST(WindowClass, IsRegisteredOnceWithTheCallersLooksAndTheArrowByDefault) {
    WNDCLASSEXW plain{};
    // cbSize, hInstance and hCursor stay zero here, so the lookup below succeeds only if
    // registration ties the class to this program's module.
    plain.lpszClassName = L"Torvanel Class Test";
    plain.lpfnWndProc = DefWindowProcW;
    plain.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    ASSERT_TRUE(register_window_class(plain));
    // The second window of a kind finds its class there.
    ASSERT_TRUE(register_window_class(plain));
    WNDCLASSEXW found{};
    found.cbSize = sizeof found;
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), plain.lpszClassName, &found));
    EXPECT_EQ(found.lpfnWndProc, plain.lpfnWndProc);
    EXPECT_EQ(found.hbrBackground, plain.hbrBackground);
    // System cursors are shared, so loading the same one again gives an equal handle.
    EXPECT_EQ(found.hCursor, LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));

    WNDCLASSEXW own_cursor = plain;
    // A new name is needed: the first is already registered, with the arrow.
    own_cursor.lpszClassName = L"Torvanel Class Test With A Cursor";
    own_cursor.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32513));  // IDC_IBEAM
    ASSERT_TRUE(register_window_class(own_cursor));
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), own_cursor.lpszClassName, &found));
    EXPECT_EQ(found.hCursor, own_cursor.hCursor);
}

TEST(WindowClass, AFailureSaysSoWithTheSystemsError) {
    WNDCLASSEXW refused{};
    refused.lpszClassName = L"Torvanel Class Test Refused";
    refused.lpfnWndProc = DefWindowProcW;
    // RegisterClassExW rejects a negative byte count, so the message must end in 87.
    refused.cbWndExtra = -1;
    auto registered = register_window_class(refused);
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().message,
              "RegisterClassExW failed: error " + std::to_string(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace torvanel::platform::win32
