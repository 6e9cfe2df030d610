// The title bar's light or dark look: the window's own "theme" setting where it has one, else
// the user's app theme. Used on the loop thread by Win32Window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/window.h"

namespace torvanel::platform::win32 {

// Windows 10 20H1 and later; 1809 to 1909 knew the same switch as attribute 19.
inline constexpr DWORD dwm_use_immersive_dark_mode = 20;
inline constexpr DWORD dwm_use_immersive_dark_mode_before_20h1 = 19;

// |apps_use_light_theme| is the user's "AppsUseLightTheme" value, absent when unset (light).
[[nodiscard]] bool wants_dark_title_bar(ThemePreference preference,
                                        std::optional<std::uint32_t> apps_use_light_theme);

// Whether a message says that the user switched between the light and the dark app theme.
[[nodiscard]] bool is_theme_change(UINT message, LPARAM lparam);

// What the title bar needs of the system; a test puts recorders in.
struct ThemeSystem {
    std::optional<std::uint32_t> (*read_apps_use_light_theme)();
    HRESULT (*set_window_attribute)(HWND, DWORD, LPCVOID, DWORD);
};
[[nodiscard]] const ThemeSystem& real_theme_system();

// Gives |window|'s title bar the look that |preference| and the user's theme ask for.
void apply_title_bar_theme(HWND window, ThemePreference preference, const ThemeSystem& system);

}  // namespace torvanel::platform::win32
