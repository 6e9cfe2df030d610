// A real window on the test run's display (wine on Xvfb under scripts/test-windows.sh).
#include "platform/win32/win32_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/win32_platform.h"

namespace torvanel::platform::win32 {
namespace {

// Destroys the window when asked to close it, and quits once it is gone: what the shell does.
class ClosingDelegate final : public WindowDelegate, public EventLoopDelegate {
public:
    explicit ClosingDelegate(Win32Platform& platform) : m_platform(platform) {}

    void on_ready() override {
        WindowOptions options;
        options.label = "main";
        options.title = "Torvanel";
        options.width = 1280;
        options.height = 820;
        options.min_width = 900;
        options.min_height = 600;
        options.center = true;
        // The platform reports this window's events to the delegate passed here, so one object
        // hears both the loop and the window.
        auto window = m_platform.create_window(options, *this);
        ASSERT_TRUE(window) << window.error().message;
        auto* native = static_cast<Win32Window*>(*window);
        HWND handle = native->handle();

        wchar_t class_name[64] = {};
        GetClassNameW(handle, class_name, 64);
        EXPECT_STREQ(class_name, L"Window Class");
        RECT client{};
        GetClientRect(handle, &client);
        // The options give the client area in logical units of 1/96 inch: at 144 dpi, 1280 becomes
        // 1920.
        EXPECT_EQ(client.right - client.left, MulDiv(1280, dpi(), 96));
        EXPECT_EQ(client.bottom - client.top, MulDiv(820, dpi(), 96));
        MINMAXINFO limits{};
        // Sent and not posted, so limits is filled in when the call returns.
        SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        // The minimum is a client size too, but ptMinTrackSize counts the whole window, so the
        // frame for this window's own styles is added first.
        RECT frame{0, 0, MulDiv(900, dpi(), 96), MulDiv(600, dpi(), 96)};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(handle, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(handle, GWL_EXSTYLE)));
        EXPECT_EQ(limits.ptMinTrackSize.x, frame.right - frame.left);
        EXPECT_EQ(limits.ptMinTrackSize.y, frame.bottom - frame.top);
        // Centred on the work area of its monitor.
        MONITORINFO monitor{};
        // GetMonitorInfoW fails unless the size is set beforehand.
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTOPRIMARY), &monitor);
        RECT outer{};
        GetWindowRect(handle, &outer);
        // Left plus right is twice the centre, which avoids halves. An odd difference in width
        // cannot be split evenly, hence the 1.
        EXPECT_LE(
            std::abs((outer.left + outer.right) - (monitor.rcWork.left + monitor.rcWork.right)), 1);
        EXPECT_LE(
            std::abs((outer.top + outer.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom)), 1);
        // Posted, so the close is handled by the loop after on_ready has returned.
        PostMessageW(handle, WM_CLOSE, 0, 0);
    }
    // The window stays until the delegate calls destroy, which then leads to on_destroyed.
    void on_close_requested(Window& window) override {
        log.push_back("close requested");
        window.destroy();
    }
    void on_destroyed(Window& window) override {
        log.push_back("destroyed " + window.label());
        // Quitting only now keeps the loop running until the window is gone.
        m_platform.quit();
    }

    std::vector<std::string> log;

private:
    static int dpi() {
        // A null window gives the screen's device context, which must be released after use.
        HDC screen = GetDC(nullptr);
        int value = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        return value;
    }
    Win32Platform& m_platform;
};

TEST(Win32Window, OpensAtItsSizeAndClosesThroughTheDelegate) {
    Win32Platform platform;
    ClosingDelegate delegate(platform);
    ASSERT_TRUE(platform.run({}, delegate));
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"close requested", "destroyed main"}));
}

}  // namespace
}  // namespace torvanel::platform::win32
