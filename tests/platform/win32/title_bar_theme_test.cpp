// The title bar's theme: the decision, and the attribute a real window gets (wine on Xvfb).
#include "platform/win32/title_bar_theme.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/win32_window.h"

namespace torvanel::platform::win32 {
namespace {

// The stored value counts only under System, and there only an exact 0 means dark: 1, 2 and an
// unset value all give light. Light is paired with 0 and Dark with 1, values that would decide the
// other way, so a preference that failed to win would show.
TEST(TitleBarTheme, TheWindowsSettingWinsElseTheUsersAppTheme) {
    struct Case {
        ThemePreference preference;
        std::optional<std::uint32_t> apps_use_light_theme;
        bool dark;
    };
    const Case cases[] = {
        {ThemePreference::System, 0u, true},
        {ThemePreference::System, 1u, false},
        // Unset is how Windows ships: light.
        {ThemePreference::System, std::nullopt, false},
        {ThemePreference::System, 2u, false},
        {ThemePreference::Light, 0u, false},
        {ThemePreference::Dark, 1u, true},
        {ThemePreference::Dark, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wants_dark_title_bar(c.preference, c.apps_use_light_theme), c.dark)
            << static_cast<int>(c.preference) << " "
            << (c.apps_use_light_theme ? std::to_string(*c.apps_use_light_theme) : "unset");
    }
}

// The LPARAM of WM_SETTINGCHANGE points to the name of the changed area and may be null, so the
// zero case must be turned down without reading a string. The WM_SIZE case carries the right name,
// which leaves the message number as the one reason to refuse it.
TEST(TitleBarTheme, OnlyTheColourSetChangeCounts) {
    EXPECT_TRUE(is_theme_change(WM_SETTINGCHANGE, reinterpret_cast<LPARAM>(L"ImmersiveColorSet")));
    EXPECT_FALSE(is_theme_change(WM_SETTINGCHANGE, reinterpret_cast<LPARAM>(L"Environment")));
    EXPECT_FALSE(is_theme_change(WM_SETTINGCHANGE, 0));
    EXPECT_FALSE(is_theme_change(WM_SIZE, reinterpret_cast<LPARAM>(L"ImmersiveColorSet")));
}

// What the recording system hands out and sees; one window at a time.
struct Call {
    HWND window;
    DWORD attribute;
    BOOL value;
    // Comparing whole vectors of calls checks their number and order as well as their contents.
    bool operator==(const Call&) const = default;
};
// The lambdas of recording_system capture nothing, so what they hand out and record lives in
// globals.
std::optional<std::uint32_t> g_light_theme;
std::vector<Call> g_calls;
// Goes back for attribute 20 alone; a failure here plays a system that does not know that
// attribute, while others still succeed.
HRESULT g_answer_to_20 = S_OK;

const ThemeSystem recording_system{
    [] { return g_light_theme; },
    [](HWND window, DWORD attribute, LPCVOID value, DWORD size) {
        EXPECT_EQ(size, sizeof(BOOL));
        // The BOOL is copied out during the call, because the pointer belongs to the caller. The
        // call is recorded before the answer is given, so a refused attribute is in the list too.
        g_calls.push_back({window, attribute, *static_cast<const BOOL*>(value)});
        return attribute == dwm_use_immersive_dark_mode ? g_answer_to_20 : S_OK;
    }};

class NoDelegate final : public WindowDelegate {
    void on_close_requested(Window&) override {}
    void on_destroyed(Window&) override {}
};

class WindowTheme : public ::testing::Test {
protected:
    // The globals outlive each test, so the state left by the one before is cleared here.
    void SetUp() override {
        g_light_theme = std::nullopt;
        g_calls.clear();
        g_answer_to_20 = S_OK;
    }
    std::unique_ptr<Win32Window> open(ThemePreference theme) {
        WindowOptions options;
        options.label = "main";
        options.title = "Theme";
        options.theme = theme;
        options.visible = false;
        auto window = Win32Window::create(
            options, m_delegate, [](Win32Window&) {}, [](std::function<void()>) {},
            recording_system);
        // The message is built only when the expectation fails, so error() is not asked of a
        // window that was made. This check does not stop the test: callers get null and must
        // assert on it.
        EXPECT_TRUE(window) << window.error().message;
        return window ? std::move(*window) : nullptr;
    }
    // The value changes before the message goes out, since the window reads it while handling the
    // message. SendMessageW returns after the handler has run, so g_calls can be checked at once
    // without a message loop.
    static void user_switches_to(std::uint32_t apps_use_light_theme, HWND window) {
        g_light_theme = apps_use_light_theme;
        SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    }
    NoDelegate m_delegate;
};

TEST_F(WindowTheme, FollowsTheUsersThemeFromTheStartAndOnEachChange) {
    g_light_theme = 0;
    auto window = open(ThemePreference::System);
    ASSERT_TRUE(window);
    HWND handle = window->handle();
    EXPECT_EQ(g_calls, (std::vector<Call>{{handle, 20, TRUE}}));

    user_switches_to(1, handle);
    // A change of another area adds no call: the three expected below are creation with 0 (TRUE),
    // the switch to 1 (FALSE) and the switch back to 0 (TRUE).
    SendMessageW(handle, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"));
    user_switches_to(0, handle);
    EXPECT_EQ(g_calls,
              (std::vector<Call>{{handle, 20, TRUE}, {handle, 20, FALSE}, {handle, 20, TRUE}}));
    window->destroy();
}

TEST_F(WindowTheme, AThemeSettingWinsOverTheUsersAndItsChanges) {
    g_light_theme = 0;
    auto light = open(ThemePreference::Light);
    ASSERT_TRUE(light);
    user_switches_to(1, light->handle());
    user_switches_to(0, light->handle());
    // The user's theme was dark at creation and changed twice, yet the single call is the FALSE
    // from creation.
    EXPECT_EQ(g_calls, (std::vector<Call>{{light->handle(), 20, FALSE}}));
    light->destroy();

    // The list still holds the light window's call, which would spoil the comparison for the dark
    // one.
    g_calls.clear();
    g_light_theme = 1;
    auto dark = open(ThemePreference::Dark);
    ASSERT_TRUE(dark);
    EXPECT_EQ(g_calls, (std::vector<Call>{{dark->handle(), 20, TRUE}}));
    dark->destroy();
}

TEST_F(WindowTheme, OlderWindows10GetsTheEarlierAttribute) {
    g_light_theme = 0;
    g_answer_to_20 = E_INVALIDARG;
    auto window = open(ThemePreference::System);
    ASSERT_TRUE(window);
    // Attribute 20 is tried first, and its refusal leads to 19 with the same value.
    EXPECT_EQ(g_calls,
              (std::vector<Call>{{window->handle(), 20, TRUE}, {window->handle(), 19, TRUE}}));
    window->destroy();
}

// The real reader, against the user's registry of the test's wine prefix (restored after).
TEST(TitleBarTheme, ReadsTheUsersAppThemeFromTheRegistry) {
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    auto before = real_theme_system().read_apps_use_light_theme();
    for (DWORD value : {0ul, 1ul}) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &value,
                                  sizeof value),
                  ERROR_SUCCESS);
        EXPECT_EQ(real_theme_system().read_apps_use_light_theme(), value);
    }
    if (before) {
        DWORD value = *before;
        RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &value,
                        sizeof value);
    } else {
        // A value that was unset before is deleted, not written back as 0, because unset and 0
        // read differently. This also lets the test see the reader give nullopt.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
        EXPECT_EQ(real_theme_system().read_apps_use_light_theme(), std::nullopt);
    }
}

}  // namespace
}  // namespace torvanel::platform::win32
