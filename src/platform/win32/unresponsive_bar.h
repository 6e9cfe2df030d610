// The slim bar at the top of a window whose page has stopped answering: "Wait" gives the page
// more time, "Reload" hands the page to the crash recovery. It goes away by itself when the
// page answers again. The engine's reports decide when it shows (UnresponsivePage). Loop
// thread only; owned by its web view host, inside the host's window.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/unresponsive_page.h"
#include "util/result.h"

namespace torvanel::platform::win32 {

// The bar's texts in the language of a locale name ("fr-FR": French, anything else: English).
struct UnresponsiveTexts {
    std::wstring message, wait, reload;
};
[[nodiscard]] UnresponsiveTexts unresponsive_texts(std::wstring_view language);

class UnresponsiveBar {
public:
    static constexpr wchar_t window_class[] = L"Torvanel Unresponsive Bar";
    enum : int { wait_button = 1, reload_button = 2 };
    // The bar's WM_TIMER: it looks at the clock again when the page may have waited enough.
    static constexpr UINT_PTR check_timer = 1;
    // The time the bar goes by: the steady clock, or a test's.
    using Now = std::function<UnresponsivePage::Clock::time_point()>;

    // A hidden bar in |parent|. |on_reload| runs when the user asks to reload; |on_layout| when
    // the bar shows or hides, so the page beside it can be placed again.
    [[nodiscard]] static Result<std::unique_ptr<UnresponsiveBar>> create(
        HWND parent, const UnresponsiveTexts& texts, std::function<void()> on_reload,
        std::function<void()> on_layout, Now now = UnresponsivePage::Clock::now);
    UnresponsiveBar(const UnresponsiveBar&) = delete;
    UnresponsiveBar& operator=(const UnresponsiveBar&) = delete;
    ~UnresponsiveBar();

    // The engine says the page has stopped answering (again), or that it answers.
    void on_report(bool responsive);
    // The page's process is gone (ended, or a reload asked for): the wait starts afresh.
    void on_page_gone();

    // The height it takes at the top of the parent's client area: 0 while hidden.
    [[nodiscard]] int height() const;
    // Spans |width| at the top of the parent.
    void place(int width);

private:
    UnresponsiveBar() = default;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void show(UnresponsivePage::Bar bar);
    void lay_out_children(int width);
    // The message font at the window's DPI, for the controls and the bar's measures.
    void use_font();

    UnresponsivePage m_page;
    HWND m_window = nullptr;
    HWND m_text = nullptr, m_wait = nullptr, m_reload = nullptr;
    HFONT m_font = nullptr, m_own_font = nullptr;
    int m_line = 0;  // the font's line height
    std::function<void()> m_on_reload, m_on_layout;
    Now m_now;
};

}  // namespace torvanel::platform::win32
