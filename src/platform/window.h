// What the core sees of one native window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/web_view.h"
#include "util/result.h"

namespace torvanel::platform {

enum class ThemePreference { System, Light, Dark };
enum class WindowLayer { Normal, AlwaysOnTop, AlwaysOnBottom };

// An RGBA image, 4 bytes a pixel, rows top to bottom; the pixels must outlive the window.
struct WindowIcon {
    std::uint32_t width = 0, height = 0;
    std::span<const std::uint8_t> rgba;
};

// Everything a backend needs to build one window. Sizes and positions in logical pixels.
struct WindowOptions {
    std::string label;
    std::string title;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool fullscreen = false;
    bool maximized = false;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    WindowLayer layer = WindowLayer::Normal;
    ThemePreference theme = ThemePreference::System;
    WindowIcon icon;
};

// A live window. Owned by the backend; used on the main thread until WindowDelegate::on_destroyed.
class Window {
public:
    virtual ~Window() = default;

    [[nodiscard]] virtual const std::string& label() const = 0;

    // Builds the web view that fills the window. |delegate| must outlive the web view.
    [[nodiscard]] virtual Result<WebView*> create_web_view(const WebViewOptions& options,
                                                           WebViewDelegate& delegate) = 0;

    // Destroys the window and its web view now; the delegate's on_destroyed follows at once.
    virtual void destroy() = 0;
};

// The core's side of a window. Called on the main thread; must outlive the window.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;

    // The user asked to close the window (close button, window menu, Alt+F4).
    virtual void on_close_requested(Window& window) = 0;

    // The window and its web view are gone; |window| must not be used after this returns.
    virtual void on_destroyed(Window& window) = 0;
};

}  // namespace torvanel::platform
