// The settings of one window, named by the keys of the window-options JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/result.h"

namespace torvanel {

// A page address: absolute with a scheme (an external page) or a path served by the app scheme.
struct WindowUrl {
    enum class Kind { App, External };
    Kind kind = Kind::App;
    std::string value = "index.html";

    static WindowUrl from_text(std::string text);
    bool operator==(const WindowUrl&) const = default;
};

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Rgba&) const = default;
};

struct OverflowMargin {
    std::uint32_t width = 0, height = 0;
    bool operator==(const OverflowMargin&) const = default;
};
// true: keep the window inside the monitor; a margin: keep that much room free.
using PreventOverflow = std::variant<bool, OverflowMargin>;

enum class Theme { Light, Dark };
enum class EffectState { FollowsWindowActiveState, Active, Inactive };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<EffectState> state;
    std::optional<double> radius;
    std::optional<Rgba> color;
    bool operator==(const WindowEffects&) const = default;
};

// Defaults are those of a window whose options say nothing; absent optionals stay absent.
struct WindowSettings {
    std::string label = "main";
    bool create = true;
    WindowUrl url;
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x, y;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<PreventOverflow> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title = "Kaveo App";
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<Theme> theme;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<Rgba> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled = false;
    std::optional<std::string> data_directory;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
    bool general_autofill_enabled = true;

    bool operator==(const WindowSettings&) const = default;

    // Reads the window-options JSON object. Keys left out keep their defaults; an unknown key
    // or a value of the wrong form is an error naming the key and what it expects.
    [[nodiscard]] static Result<WindowSettings> from_json(const nlohmann::json& options);
    [[nodiscard]] static Result<WindowSettings> from_json_text(std::string_view text);
    [[nodiscard]] nlohmann::json to_json() const;
};

}  // namespace torvanel
