/*
 * Pins how JSON window options become WindowSettings and back, then checks the shell's own window
 * configuration and default icon. Options go in through from_json or from_json_text, and both give
 * a result that holds either the settings or an error whose message names the offending key. Each
 * test asserts which of the two it got before reading it, since the checks after that dereference
 * the result.
 */
#include "shell/window_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/shell_config.h"

namespace torvanel {
namespace {

using nlohmann::json;

// GCC 12 at -O3 takes the defaults' string, destroyed at the end, for one never made.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST(WindowSettings, EmptyOptionsGiveTheDefaults) {
    // json::object() is an empty object, whereas a default-constructed json would be null.
    auto settings = WindowSettings::from_json(json::object());
    ASSERT_TRUE(settings) << settings.error().message;
    // Equality with a default-built value would still hold if a default were changed, so the
    // checks below also pin some of the literal values.
    EXPECT_EQ(*settings, WindowSettings{});
    EXPECT_EQ(settings->title, "Kaveo App");
    EXPECT_EQ(settings->width, 800);
    EXPECT_EQ(settings->url.kind, WindowUrl::Kind::App);
    EXPECT_FALSE(settings->min_width.has_value());
    EXPECT_FALSE(settings->devtools.has_value());
}
#pragma GCC diagnostic pop

TEST(WindowSettings, ReadsEveryValueForm) {
    auto settings = WindowSettings::from_json_text(R"({
        "label": "main", "url": "https://app.example.com", "center": true,
        "width": 1280, "height": 820, "minWidth": 900, "minHeight": 600,
        "preventOverflow": {"width": 10, "height": 20},
        "theme": "dark", "devtools": false, "userAgent": null,
        "windowEffects": {"effects": ["mica"], "state": "active", "radius": 4,
                          "color": [1, 2, 3]},
        "backgroundColor": {"red": 11, "green": 22, "blue": 33, "alpha": 44},
        "backgroundThrottling": "suspend", "scrollBarStyle": "fluentOverlay"
    })");
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_EQ(settings->url, (WindowUrl{WindowUrl::Kind::External, "https://app.example.com"}));
    EXPECT_EQ(settings->min_width, 900);
    // This setting takes a margin object here and a plain boolean in the round-trip test, so both
    // forms have to keep working.
    EXPECT_EQ(settings->prevent_overflow, PreventOverflow(OverflowMargin{10, 20}));
    EXPECT_EQ(settings->theme, Theme::Dark);
    EXPECT_EQ(settings->devtools, false);  // present and false, not absent
    // An explicit null reads the same as a missing key.
    EXPECT_FALSE(settings->user_agent.has_value());
    ASSERT_TRUE(settings->window_effects);
    EXPECT_EQ(settings->window_effects->state, EffectState::Active);
    // The array form may leave out alpha, which then becomes 255: [1, 2, 3] reads as 1, 2, 3, 255.
    // The object form below gives its own alpha.
    EXPECT_EQ(settings->window_effects->color, (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(settings->background_color, (Rgba{11, 22, 33, 44}));
    EXPECT_EQ(settings->background_throttling, BackgroundThrottling::Suspend);
    EXPECT_EQ(settings->scroll_bar_style, ScrollBarStyle::FluentOverlay);
}

TEST(WindowSettings, TellsAppPathsFromExternalAddresses) {
    EXPECT_EQ(WindowUrl::from_text("index.html").kind, WindowUrl::Kind::App);
    // A colon alone does not make an address external: what stands before it here starts with a
    // slash, so it is no scheme. The mailto case shows the reverse, a scheme without "//" that
    // still counts as external.
    EXPECT_EQ(WindowUrl::from_text("/docs/a:b").kind, WindowUrl::Kind::App);
    EXPECT_EQ(WindowUrl::from_text("https://x.test").kind, WindowUrl::Kind::External);
    EXPECT_EQ(WindowUrl::from_text("mailto:a@b.c").kind, WindowUrl::Kind::External);
}

TEST(WindowSettings, RefusesBadValuesNamingTheKey) {
    struct Case {
        const char* options;
        const char* fragment;
    };
    // Several cases sit just past a limit: 4294967296 is one more than 32 unsigned bits hold, and
    // 256 one more than a colour byte holds. A colour object without alpha is refused, although
    // the array form may omit it. A misspelt key is an error rather than being ignored, and broken
    // JSON text comes back as an error too.
    const Case cases[] = {
        {R"({"width": "wide"})", "\"width\": expected a finite number, got a string"},
        {R"({"center": [true]})", "\"center\": expected a boolean, got an array"},
        {R"({"center": 1})", "\"center\": expected a boolean"},
        {R"({"title": 5})", "\"title\": expected a string"},
        {R"({"theme": "blue"})", "\"theme\": expected one of \"light\" or \"dark\""},
        {R"({"preventOverflow": {"width": -1, "height": 2}})", "\"preventOverflow\""},
        {R"({"preventOverflow": {"width": 4294967296, "height": 2}})", "\"preventOverflow\""},
        {R"({"preventOverflow": "yes"})", "\"preventOverflow\""},
        {R"({"backgroundColor": {"red": 256, "green": 0, "blue": 0, "alpha": 0}})",
         "\"backgroundColor\""},
        {R"({"backgroundColor": {"red": 1, "green": 2, "blue": 3}})", "\"backgroundColor\""},
        {R"({"windowEffects": {"state": "sleepy"}})", "\"windowEffects\""},
        {R"({"windowEffects": {"blur": true}})", "\"windowEffects\""},
        {R"({"scrollBarStyle": "thin"})", "\"scrollBarStyle\""},
        {R"({"minWidht": 900})", "\"minWidht\": unknown key"},
        {R"([1, 2])", "must be a JSON object"},
        {R"({"width": )", "not valid JSON"},
    };
    for (auto& c : cases) {
        auto settings = WindowSettings::from_json_text(c.options);
        ASSERT_FALSE(settings) << c.options;
        // Matches a part of the message, so the cases that list just the key leave the rest of the
        // wording free.
        EXPECT_NE(settings.error().message.find(c.fragment), std::string::npos)
            << c.options << " gave: " << settings.error().message;
    }
}

// The error names the wrong value's type: writing out the value itself overflowed the stack
// for one nested deep enough.
TEST(WindowSettings, DeepWrongValueIsNamedByItsType) {
    constexpr std::size_t depth = 200000;
    // The brackets are balanced, so the text is valid JSON and the refusal comes from the type of
    // the title, not from a syntax error.
    const std::string text =
        R"({"title": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
    auto settings = WindowSettings::from_json_text(text);
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error().message,
              "window setting \"title\": expected a string, got an array");
}

TEST(WindowSettings, RoundTripsThroughJson) {
    auto main = make_main_window_settings();
    main.prevent_overflow = true;
    main.background_color = Rgba{1, 2, 3, 4};
    // The radius 2.5 is exact in binary, so it can be compared for equality after the trip through
    // JSON.
    main.window_effects = WindowEffects{{"blur"}, EffectState::Inactive, 2.5, Rgba{5, 6, 7, 8}};
    auto written = main.to_json();
    EXPECT_FALSE(written.contains("x")) << "absent optionals are left out";
    auto read = WindowSettings::from_json(written);
    ASSERT_TRUE(read) << read.error().message;
    // A changed field that to_json left out would read back as its default and show up here.
    EXPECT_EQ(*read, main);
}

TEST(ShellConfig, MainWindowIsCentredAndNeverPlacedByCoordinates) {
    auto config = make_shell_config();
    // Stops the test before windows[0] would index an empty list.
    ASSERT_EQ(config.windows.size(), 1u);
    auto& main = config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Torvanel");
    EXPECT_TRUE(main.center);
    EXPECT_FALSE(main.x.has_value());
    EXPECT_FALSE(main.y.has_value());
    EXPECT_EQ(main.width, 1280);
    EXPECT_EQ(main.height, 820);
    EXPECT_EQ(main.min_width, 900);
    EXPECT_EQ(main.min_height, 600);
    EXPECT_FALSE(main.max_width.has_value());
    EXPECT_EQ(main.url.kind, WindowUrl::Kind::External);
    // Searching backwards from position 0 can match at the very start or nowhere, so this is a
    // prefix test, which "https" passes as well.
    EXPECT_EQ(main.url.value.rfind("http", 0), 0u);
}

TEST(ShellConfig, DefaultWindowIconIs32By32Rgba) {
    auto icon = default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 × 32 pixels with 4 channel values each make 4096.
    EXPECT_EQ(icon.pixels.size(), 4096u);
}

}  // namespace
}  // namespace torvanel
