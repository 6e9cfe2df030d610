/*
 * Checks how text and settings are turned into what a window is created with: the automation mode,
 * the address of the first page, and the layer and theme options.
 */
#include "shell/window_host.h"

#include <gtest/gtest.h>

namespace torvanel {
namespace {

TEST(AutomationMode, OnlyExactlyTrueTurnsItOn) {
    EXPECT_EQ(automation_mode("true"), platform::AutomationMode::On);
    // Near misses in case, spacing and length: the match is on the whole text, with no trimming or
    // case folding.
    for (const char* value : {"", "TRUE", "True", "1", "yes", "true ", " true", "truex"}) {
        EXPECT_EQ(automation_mode(value), platform::AutomationMode::Off) << '"' << value << '"';
    }
    EXPECT_EQ(automation_mode(nullptr), platform::AutomationMode::Off);
}

TEST(FirstPageUrl, ExternalAsGivenAppPagesOnTheAppScheme) {
    ShellConfig config;
    WindowSettings settings;
    settings.url = WindowUrl{WindowUrl::Kind::External, "https://app.example.org"};
    EXPECT_EQ(first_page_url(settings, config), "https://app.example.org");

    // The path's own leading slash is the only one between host and path.
    settings.url = WindowUrl{WindowUrl::Kind::App, "/sub/index.html"};
    EXPECT_EQ(first_page_url(settings, config), "kaveo://localhost/sub/index.html");

    // A development address replaces the scheme and host for app pages, while the path stays as it
    // was.
    config.development_url = "http://localhost:5173";
    EXPECT_EQ(first_page_url(settings, config), "http://localhost:5173/sub/index.html");
}

TEST(WindowOptions, LayerAndThemeFollowTheSettings) {
    auto context = make_shell_context();
    WindowSettings settings;
    settings.always_on_top = true;
    settings.theme = Theme::Dark;
    auto options = make_window_options(settings, context);
    EXPECT_EQ(options.layer, platform::WindowLayer::AlwaysOnTop);
    EXPECT_EQ(options.theme, platform::ThemePreference::Dark);

    // The settings object is reused, so the first flag is cleared to leave just one layer
    // requested.
    settings.always_on_top = false;
    settings.always_on_bottom = true;
    settings.theme = Theme::Light;
    options = make_window_options(settings, context);
    EXPECT_EQ(options.layer, platform::WindowLayer::AlwaysOnBottom);
    EXPECT_EQ(options.theme, platform::ThemePreference::Light);
}

}  // namespace
}  // namespace torvanel
