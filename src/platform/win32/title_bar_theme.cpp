/*
 * Turns a theme preference into a DWM attribute on a window's title bar. A fixed preference
 * decides by itself; the system preference goes by a registry value that is read afresh on each
 * call, so no theme is cached here. The registry and DWM are reached through a ThemeSystem table,
 * and a separate test recognises the message after which the value may differ.
 */
#include "platform/win32/title_bar_theme.h"

#include <dwmapi.h>

#include <cwchar>

namespace torvanel::platform::win32 {
namespace {

std::optional<std::uint32_t> read_apps_use_light_theme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    // A missing value and one that is not a DWORD both fail here and count as unset.
    if (RegGetValueW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool wants_dark_title_bar(ThemePreference preference,
                          std::optional<std::uint32_t> apps_use_light_theme) {
    switch (preference) {
        case ThemePreference::Light:
            return false;
        case ThemePreference::Dark:
            return true;
        case ThemePreference::System:
            break;
    }
    // An absent value compares unequal to 0u, so 0 gives dark while 1 or nullopt gives light.
    return apps_use_light_theme == 0u;
}

bool is_theme_change(UINT message, LPARAM lparam) {
    // This message can come without a text, and wcscmp must not be given a null pointer.
    if (message != WM_SETTINGCHANGE || lparam == 0) {
        return false;
    }
    return std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0;
}

const ThemeSystem& real_theme_system() {
    static const ThemeSystem system{read_apps_use_light_theme, DwmSetWindowAttribute};
    return system;
}

void apply_title_bar_theme(HWND window, ThemePreference preference, const ThemeSystem& system) {
    BOOL dark = wants_dark_title_bar(preference, preference == ThemePreference::System
                                                     ? system.read_apps_use_light_theme()
                                                     : std::nullopt)
                    ? TRUE
                    : FALSE;
    // Nothing to report when both fail: the system then has no dark title bar to give.
    if (FAILED(
            system.set_window_attribute(window, dwm_use_immersive_dark_mode, &dark, sizeof dark))) {
        (void)system.set_window_attribute(window, dwm_use_immersive_dark_mode_before_20h1, &dark,
                                          sizeof dark);
    }
}

}  // namespace torvanel::platform::win32
