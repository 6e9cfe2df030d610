// One top-level window of class "Window Class". Made, used and destroyed on the loop thread;
// owned by Win32Platform, which frees it after the delegate has heard of its destruction.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/win32/title_bar_theme.h"
#include "platform/win32/webview2_host.h"
#include "platform/window.h"

namespace torvanel::platform::win32 {

inline constexpr wchar_t window_class_name[] = L"Window Class";

class Win32Window final : public Window {
public:
    // |on_gone| runs once the native window no longer exists; |post| runs work on the loop.
    // |theme_system| must outlive the window.
    [[nodiscard]] static Result<std::unique_ptr<Win32Window>> create(
        const WindowOptions& options, WindowDelegate& delegate,
        std::function<void(Win32Window&)> on_gone, PostToLoop post,
        const ThemeSystem& theme_system = real_theme_system());
    ~Win32Window() override;

    [[nodiscard]] const std::string& label() const override { return m_label; }
    [[nodiscard]] Result<WebView*> create_web_view(const WebViewOptions& options,
                                                   WebViewDelegate& delegate) override;
    void destroy() override;

    [[nodiscard]] HWND handle() const { return m_handle; }

private:
    Win32Window(const WindowOptions& options, WindowDelegate& delegate,
                std::function<void(Win32Window&)> on_gone, PostToLoop post,
                const ThemeSystem& theme_system);
    static LRESULT CALLBACK window_procedure(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    void set_icon(const WindowIcon& icon);

    std::string m_label;
    WindowDelegate& m_delegate;
    std::function<void(Win32Window&)> m_on_gone;
    PostToLoop m_post;
    std::unique_ptr<WebView2Host> m_web_view;
    HWND m_handle = nullptr;
    HICON m_icon = nullptr;
    double m_min_width = 0, m_min_height = 0, m_max_width = 0, m_max_height = 0;
    DWORD m_style = 0, m_ex_style = 0;
    ThemePreference m_theme = ThemePreference::System;
    const ThemeSystem& m_theme_system;
};

}  // namespace torvanel::platform::win32
