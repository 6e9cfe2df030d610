#include "platform/win32/win32_window.h"

#include <vector>

#include "platform/win32/dpi_awareness.h"
#include "platform/win32/missing_runtime_dialog.h"
#include "platform/win32/webview2_runtime.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_class.h"
#include "platform/win32/window_geometry.h"

namespace torvanel::platform::win32 {
namespace {

// Call it straight after the failed call, before another system call replaces the thread's last
// error.
std::string system_error(const char* call) {
    return std::string(call) + " failed: error " + std::to_string(GetLastError());
}

// Per-monitor function of Windows 10, looked up by name so that older systems still start.
unsigned dpi_for_monitor(HMONITOR monitor) {
    using Function = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto function = [] {
        // Searched for in System32 only, so a file of the same name beside the program is not
        // loaded. It is not freed, because the function pointer is kept for the life of the
        // process.
        HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return shcore == nullptr ? Function{}
                                 : reinterpret_cast<Function>(reinterpret_cast<void*>(
                                       GetProcAddress(shcore, "GetDpiForMonitor")));
    }();
    UINT x = 0, y = 0;
    if (function != nullptr && SUCCEEDED(function(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) &&
        x != 0) {
        return x;
    }
    // The null window selects the system-wide DPI there.
    return dpi_for_window(nullptr);
}

// Adjusting an empty rectangle leaves just the frame: left and top come out negative, right and
// bottom positive. A frame of 8 pixels whose caption makes the top 31 gives {-8, -31, 8, 8}. FALSE
// means no menu bar.
FrameInsets frame_insets(DWORD style, DWORD ex_style, unsigned dpi) {
    using Function = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto function = reinterpret_cast<Function>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT rect{0, 0, 0, 0};
    if (function != nullptr) {
        function(&rect, style, FALSE, ex_style, dpi);
    } else {
        // The older call has no DPI parameter, so dpi goes unused on this path.
        AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    }
    return {rect.left, rect.top, rect.right, rect.bottom};
}

DWORD style_for(const WindowOptions& options) {
    // Keeps the window's own painting out of its children's area, which would otherwise flicker
    // when the background is erased.
    DWORD style = WS_CLIPCHILDREN;
    if (options.decorations) {
        style |= WS_CAPTION | WS_SYSMENU | WS_BORDER;
        if (options.resizable) {
            style |= WS_THICKFRAME;
        }
        if (options.minimizable) {
            style |= WS_MINIMIZEBOX;
        }
        // Maximizing is a resize, so a fixed-size window gets no maximize box even when the option
        // asks for one.
        if (options.maximizable && options.resizable) {
            style |= WS_MAXIMIZEBOX;
        }
    } else {
        // The minimize and maximize options have no effect here, but a resizable window keeps its
        // sizing border.
        style |= WS_POPUP | (options.resizable ? WS_THICKFRAME : 0);
    }
    // Without WS_VISIBLE the window starts hidden; create() shows it once its size and icon are
    // set.
    return style;
}

DWORD ex_style_for(const WindowOptions& options) {
    DWORD style = options.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
    if (options.layer == WindowLayer::AlwaysOnTop) {
        style |= WS_EX_TOPMOST;
    }
    return style;
}

}  // namespace

Win32Window::Win32Window(const WindowOptions& options, WindowDelegate& delegate,
                         std::function<void(Win32Window&)> on_gone, PostToLoop post,
                         const ThemeSystem& theme_system)
    : m_label(options.label),
      m_delegate(delegate),
      m_on_gone(std::move(on_gone)),
      m_post(std::move(post)),
      m_min_width(options.min_width.value_or(0)),
      m_min_height(options.min_height.value_or(0)),
      m_max_width(options.max_width.value_or(0)),
      m_max_height(options.max_height.value_or(0)),
      m_style(style_for(options)),
      m_ex_style(ex_style_for(options)),
      m_theme(options.theme),
      m_theme_system(theme_system) {}

// The web view goes first, while its parent window still exists. Clearing the pointer sends the
// messages of DestroyWindow to DefWindowProcW, so neither the delegate nor m_on_gone hears of this
// path. After WM_NCDESTROY the handle is already null and the block is skipped. The icon goes
// last, since the window used it until then.
Win32Window::~Win32Window() {
    m_web_view.reset();
    if (m_handle != nullptr) {
        SetWindowLongPtrW(m_handle, GWLP_USERDATA, 0);
        DestroyWindow(m_handle);
    }
    if (m_icon != nullptr) {
        DestroyIcon(m_icon);
    }
}

Result<std::unique_ptr<Win32Window>> Win32Window::create(const WindowOptions& options,
                                                         WindowDelegate& delegate,
                                                         std::function<void(Win32Window&)> on_gone,
                                                         PostToLoop post,
                                                         const ThemeSystem& theme_system) {
    WNDCLASSEXW window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = window_class_name;
    window_class.lpfnWndProc = DefWindowProcW;
    if (auto registered = register_window_class(window_class); !registered) {
        return tl::unexpected(registered.error());
    }
    std::unique_ptr<Win32Window> window(
        new Win32Window(options, delegate, std::move(on_gone), std::move(post), theme_system));

    // The monitor the system would open the window on: the primary one, or the one of a
    // position given in the settings.
    POINT anchor{options.x ? static_cast<long>(*options.x) : 0,
                 options.y ? static_cast<long>(*options.y) : 0};
    HMONITOR monitor = MonitorFromPoint(anchor, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    unsigned dpi = dpi_for_monitor(monitor);
    auto size = outer_size(options.width, options.height, dpi,
                           frame_insets(window->m_style, window->m_ex_style, dpi));
    PixelRect work{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    PixelRect placed = centred(size, work);
    if (!options.center && options.x && options.y) {
        placed = {to_physical(*options.x, dpi), to_physical(*options.y, dpi),
                  to_physical(*options.x, dpi) + size.width,
                  to_physical(*options.y, dpi) + size.height};
    }

    HWND handle =
        CreateWindowExW(window->m_ex_style, window_class_name, widen(options.title).c_str(),
                        window->m_style, placed.left, placed.top, placed.width(), placed.height(),
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (handle == nullptr) {
        return make_error(system_error("CreateWindowExW"));
    }
    window->m_handle = handle;
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
    SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&window_procedure));
    // The placement was worked out at the primary monitor's DPI; the window may have landed
    // elsewhere, so measure again at its own.
    if (unsigned own_dpi = dpi_for_window(handle); own_dpi != dpi) {
        auto resized = outer_size(options.width, options.height, own_dpi,
                                  frame_insets(window->m_style, window->m_ex_style, own_dpi));
        SetWindowPos(handle, nullptr, 0, 0, resized.width, resized.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!options.icon.rgba.empty()) {
        window->set_icon(options.icon);
    }
    // Before the window shows, so that its title bar never paints in the other theme first.
    apply_title_bar_theme(handle, window->m_theme, window->m_theme_system);
    if (options.visible) {
        ShowWindow(handle, options.maximized ? SW_SHOWMAXIMIZED
                           : options.focus   ? SW_SHOWNORMAL
                                             : SW_SHOWNOACTIVATE);
        if (options.focus) {
            SetForegroundWindow(handle);
        }
    }
    return window;
}

void Win32Window::set_icon(const WindowIcon& icon) {
    // Four bytes a pixel: a 32 by 32 icon needs 4096. Shorter data is ignored and the class icon
    // stays. The cast comes first so that the product is computed in size_t.
    if (icon.rgba.size() < static_cast<std::size_t>(icon.width) * icon.height * 4) {
        return;
    }
    // Icons want premultiplied-free BGRA rows, top-down when the height is negative.
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(icon.width);
    header.bV5Height = -static_cast<LONG>(icon.height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (color == nullptr) {
        return;
    }
    auto* out = static_cast<std::uint8_t*>(bits);
    // Swaps red and blue to match the masks above: the bytes 10 20 30 FF are written as 30 20 10
    // FF.
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        out[i] = icon.rgba[i + 2];
        out[i + 1] = icon.rgba[i + 1];
        out[i + 2] = icon.rgba[i];
        out[i + 3] = icon.rgba[i + 3];
    }
    // CreateIconIndirect wants a mask bitmap too, though with 32-bit colour the alpha channel
    // decides what shows.
    HBITMAP mask =
        CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    m_icon = CreateIconIndirect(&info);
    // CreateIconIndirect copied both bitmaps, so these are still ours to delete.
    DeleteObject(color);
    DeleteObject(mask);
    if (m_icon != nullptr) {
        // One icon serves both sizes and the system scales it. WM_SETICON does not take ownership,
        // hence the DestroyIcon in the destructor.
        SendMessageW(m_handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
        SendMessageW(m_handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    }
}

// One web view per window. The runtime is looked for before the host is made, so a missing one
// leads to the download dialog and an error for the caller as well. A failure leaves m_web_view
// empty, so another call can try again. The returned pointer is borrowed: the window owns the web
// view until its own destruction.
Result<WebView*> Win32Window::create_web_view(const WebViewOptions& options,
                                              WebViewDelegate& delegate) {
    if (m_web_view) {
        return make_error("the window already has its web view");
    }
    // A missing loader counts as a missing runtime: either way the user must install it.
    auto runtime = find_webview2_runtime();
    if (!runtime) {
        show_missing_runtime_dialog(widen(TORVANEL_WEBVIEW2_DOWNLOAD_URL));
        return tl::unexpected(runtime.error());
    }
    auto host = WebView2Host::create(m_handle, m_label, options, delegate, m_post);
    if (!host) {
        return tl::unexpected(host.error());
    }
    m_web_view = std::move(*host);
    return m_web_view.get();
}

// DestroyWindow sends WM_NCDESTROY before it returns, so on_destroyed and m_on_gone have run by
// then and m_handle is null. A second call does nothing.
void Win32Window::destroy() {
    if (m_handle != nullptr) {
        DestroyWindow(m_handle);
    }
}

LRESULT CALLBACK Win32Window::window_procedure(HWND handle, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (window == nullptr) {
        return DefWindowProcW(handle, message, wparam, lparam);
    }
    return window->handle_message(message, wparam, lparam);
}

LRESULT Win32Window::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            unsigned dpi = dpi_for_window(m_handle);
            auto frame = frame_insets(m_style, m_ex_style, dpi);
            if (m_min_width > 0 || m_min_height > 0) {
                auto min = outer_size(m_min_width, m_min_height, dpi, frame);
                limits->ptMinTrackSize = {min.width, min.height};
            }
            if (m_max_width > 0 && m_max_height > 0) {
                auto max = outer_size(m_max_width, m_max_height, dpi, frame);
                limits->ptMaxTrackSize = {max.width, max.height};
            }
            return 0;
        }
        case WM_DPICHANGED: {
            // Per-monitor aware: keep the logical size on a monitor of another scale.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(m_handle, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SETTINGCHANGE:
            // A window with a theme of its own keeps it whatever the user picks.
            if (m_theme == ThemePreference::System && is_theme_change(message, lparam)) {
                apply_title_bar_theme(m_handle, m_theme, m_theme_system);
            }
            return DefWindowProcW(m_handle, message, wparam, lparam);
        case WM_CLOSE:
            m_delegate.on_close_requested(*this);
            return 0;
        case WM_NCDESTROY: {
            LRESULT result = DefWindowProcW(m_handle, message, wparam, lparam);
            m_handle = nullptr;
            m_delegate.on_destroyed(*this);
            m_on_gone(*this);
            return result;
        }
        default:
            return DefWindowProcW(m_handle, message, wparam, lparam);
    }
}

}  // namespace torvanel::platform::win32
