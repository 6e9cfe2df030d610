/*
 * Draws a bar with a message and two buttons as a child window and keeps it in step with an
 * UnresponsivePage, which holds the state. Engine reports, button clicks and timer ticks each feed
 * that state and pass the outcome to show(), which arms the next timer, shows or hides the window
 * and tells the owner to lay out again. The owner then calls place() and reads height(). The
 * window finds its object through GWLP_USERDATA, and either of the two may go first.
 */
#include "platform/win32/unresponsive_bar.h"

#include <algorithm>
#include <chrono>

#include "platform/win32/dpi_awareness.h"
#include "platform/win32/window_class.h"

namespace torvanel::platform::win32 {
namespace {

// Measures the control's own text in the given font. The old font is selected back before the DC
// is released, since a font must not be deleted while it is selected in a DC.
int text_width(HWND control, HFONT font) {
    wchar_t text[128] = {};
    int length = GetWindowTextW(control, text, 128);
    HDC context = GetDC(control);
    HGDIOBJ old = SelectObject(context, font);
    SIZE size{};
    GetTextExtentPoint32W(context, text, length, &size);
    SelectObject(context, old);
    ReleaseDC(control, context);
    return size.cx;
}

// The system's message font, as dialogs use it, at |dpi|.
HFONT message_font(UINT dpi) {
    using Function = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    // Looked up by name because older systems lack it; linking to it directly would keep the
    // program from starting there. The fallback ignores the dpi argument and gives the metrics at
    // the system's own scale.
    static const auto function = reinterpret_cast<Function>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    BOOL got = function != nullptr
                   ? function(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)
                   : SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The caller owns the font and must delete it; null means that the metrics or the font could
    // not be had.
    return got ? CreateFontIndirectW(&metrics.lfMessageFont) : nullptr;
}

}  // namespace

UnresponsiveTexts unresponsive_texts(std::wstring_view language) {
    if (language.starts_with(L"fr")) {
        return {L"La page ne répond pas", L"Attendre", L"Recharger"};
    }
    return {L"The page is not responding", L"Wait", L"Reload"};
}

Result<std::unique_ptr<UnresponsiveBar>> UnresponsiveBar::create(HWND parent,
                                                                 const UnresponsiveTexts& texts,
                                                                 std::function<void()> on_reload,
                                                                 std::function<void()> on_layout,
                                                                 Now now) {
    WNDCLASSEXW bar_class{};
    bar_class.lpszClassName = window_class;
    bar_class.lpfnWndProc = &UnresponsiveBar::procedure;
    bar_class.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    if (auto registered = register_window_class(bar_class); !registered) {
        return tl::unexpected(registered.error());
    }
    auto not_created = [] {
        return make_error("cannot create the unresponsive page's bar: error " +
                          std::to_string(GetLastError()));
    };
    std::unique_ptr<UnresponsiveBar> bar(new UnresponsiveBar);
    bar->m_on_reload = std::move(on_reload);
    bar->m_on_layout = std::move(on_layout);
    bar->m_now = std::move(now);
    bar->m_window = CreateWindowExW(0, window_class, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                    parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (bar->m_window == nullptr) {
        return not_created();
    }
    // Set only after CreateWindowExW has returned, so messages sent during creation find no object
    // and get the default handling. The object lives on the heap, so the pointer stays good when
    // the unique_ptr is moved out.
    SetWindowLongPtrW(bar->m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar.get()));
    auto child = [&](const wchar_t* kind, const std::wstring& text, DWORD style, int id) {
        return CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                               bar->m_window, reinterpret_cast<HMENU>(INT_PTR{id}),
                               GetModuleHandleW(nullptr), nullptr);
    };
    bar->m_text = child(L"STATIC", texts.message, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0);
    bar->m_wait = child(L"BUTTON", texts.wait, BS_PUSHBUTTON | WS_TABSTOP, wait_button);
    bar->m_reload = child(L"BUTTON", texts.reload, BS_DEFPUSHBUTTON | WS_TABSTOP, reload_button);
    if (bar->m_text == nullptr || bar->m_wait == nullptr || bar->m_reload == nullptr) {
        return not_created();
    }
    bar->use_font();
    return bar;
}

UnresponsiveBar::~UnresponsiveBar() {
    if (m_window != nullptr) {
        // Unhooked first, so the messages that DestroyWindow sends no longer reach an object being
        // destroyed. The window is already null here if the parent took it down earlier.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    if (m_own_font != nullptr) {
        DeleteObject(m_own_font);
    }
}

// Runs once at creation and again after a change of scale. The controls get the new font before
// the old one is deleted, because WM_SETFONT hands over a handle and not a copy.
void UnresponsiveBar::use_font() {
    HFONT own = message_font(dpi_for_window(m_window));
    m_font = own != nullptr ? own : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (HWND control : {m_text, m_wait, m_reload}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    }
    if (m_own_font != nullptr) {
        DeleteObject(m_own_font);
    }
    // Stays null when the stock font is in use, so that one is not deleted.
    m_own_font = own;
    HDC context = GetDC(m_window);
    HGDIOBJ old = SelectObject(context, m_font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    SelectObject(context, old);
    ReleaseDC(m_window, context);
    m_line = std::max(static_cast<int>(metrics.tmHeight), 8);
}

void UnresponsiveBar::on_report(bool responsive) {
    show(m_page.on_responsive(responsive, m_now()));
}

void UnresponsiveBar::on_page_gone() {
    show(m_page.on_reload());
}

// With a line height of 16 the bar is 16 * 5 / 2 = 40 pixels high.
int UnresponsiveBar::height() const {
    // A line of text with room for a button around it.
    return m_page.bar() == UnresponsivePage::Bar::Shown ? m_line * 5 / 2 : 0;
}

void UnresponsiveBar::place(int width) {
    SetWindowPos(m_window, HWND_TOP, 0, 0, width, height(), SWP_NOACTIVATE);
    lay_out_children(width);
}

// Works from the right edge: Reload, then Wait, then the text in what is left. With a line of 16
// and a width of 800, the bar is 40, the pad 8 and the buttons 28 high at y 6. A Reload text 50
// wide makes a button of 82 at x 710; a Wait text 30 wide makes one of 62 at x 640. The text then
// runs from 8 to 632.
void UnresponsiveBar::lay_out_children(int width) {
    const int bar = height(), pad = m_line / 2, button_height = m_line * 7 / 4;
    const int top = (bar - button_height) / 2;
    int right = width - pad;
    for (HWND button : {m_reload, m_wait}) {
        const int button_width = text_width(button, m_font) + 2 * m_line;
        right -= button_width;
        MoveWindow(button, right, top, button_width, button_height, TRUE);
        right -= pad;
    }
    // In a narrow window the buttons can use up the whole width; the text then gets width 0, not a
    // negative one.
    MoveWindow(m_text, pad, 0, std::max(right - pad, 0), bar, TRUE);
}

void UnresponsiveBar::show(UnresponsivePage::Bar bar) {
    // WM_TIMER repeats until killed, so the old timer goes first and a new one is set only if the
    // page state still asks for a check.
    KillTimer(m_window, check_timer);
    if (auto next = m_page.next_check()) {
        // Rounded up so that the tick does not come just before the moment it is meant for: 0.4 ms
        // becomes 1 ms. A moment already past gives a negative wait and is also raised to 1.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - m_now());
        SetTimer(m_window, check_timer, static_cast<UINT>(std::max<long long>(wait.count(), 1)),
                 nullptr);
    }
    const bool shown = bar == UnresponsivePage::Bar::Shown;
    // The bar's own flag: the window it is in may itself be hidden.
    if (shown == ((GetWindowLongW(m_window, GWL_STYLE) & WS_VISIBLE) != 0)) {
        // Nothing changed on screen, so the owner is not asked to lay out again; repeated reports
        // end here.
        return;
    }
    // A button clicked has the keyboard: it goes back to the page with the bar.
    const bool had_focus = !shown && IsChild(m_window, GetFocus());
    // Hiding comes after the focus test above, because the test needs the focus as it was while
    // the button was still visible.
    ShowWindow(m_window, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (had_focus) {
        SetFocus(GetParent(m_window));
    }
    if (m_on_layout) {
        m_on_layout();
    }
}

// Messages that come before the object is attached or after it is detached fall through to the
// default handling.
LRESULT CALLBACK UnresponsiveBar::procedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
    auto* bar = reinterpret_cast<UnresponsiveBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (bar != nullptr) {
        switch (message) {
            case WM_TIMER:
                if (wparam == check_timer) {
                    bar->show(bar->m_page.check(bar->m_now()));
                    return 0;
                }
                break;
            case WM_COMMAND:
                if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == wait_button) {
                    bar->show(bar->m_page.on_wait(bar->m_now()));
                    return 0;
                }
                if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == reload_button) {
                    // The state is reset and the bar hidden before the owner's callback starts the
                    // recovery.
                    bar->show(bar->m_page.on_reload());
                    if (bar->m_on_reload) {
                        bar->m_on_reload();
                    }
                    return 0;
                }
                break;
            case WM_DPICHANGED_AFTERPARENT:
                // Moved to a monitor of another scale: the text and the bar follow.
                bar->use_font();
                // A hidden bar needs no layout now: showing it later calls the same callback.
                if (bar->m_page.bar() == UnresponsivePage::Bar::Shown && bar->m_on_layout) {
                    bar->m_on_layout();
                }
                return 0;
            case WM_NCDESTROY:
                // Gone with the window it is in.
                bar->m_window = nullptr;
                break;
            case WM_CTLCOLORSTATIC:
                // The message on the bar's own colour.
                SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_INFOBK));
                SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_INFOTEXT));
                // The returned brush paints the control's background. It belongs to the system and
                // must not be deleted.
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace torvanel::platform::win32
