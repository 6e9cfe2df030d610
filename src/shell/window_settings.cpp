/*
 * Converts window options between JSON and WindowSettings. for_each_field pairs each key with its
 * member and serves both directions, while a Codec specialization per value type checks and
 * converts the value. Reading starts from default settings, overwrites the members whose keys are
 * present, keeps the first error and finally refuses keys the walk did not name. Writing takes the
 * same walk and leaves out empty optionals. Text goes through the JSON parser first and then
 * through the same reader, so both entry points apply the same rules.
 */
#include "shell/window_settings.h"

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace torvanel {
namespace {

using json = nlohmann::json;

// A failed decode says what was expected; the caller adds the key.
using Decoded = tl::expected<void, std::string>;

// Declared without a body, so a settings field whose type has no specialization fails to compile
// instead of being skipped.
template <typename T>
struct Codec;

// The text in expected is written by hand and goes into error messages, so it has to change
// together with names. N must match the number of rows: a larger N still compiles and leaves
// value-initialised rows that the lookups would also search.
template <typename E, std::size_t N>
struct EnumNames {
    std::array<std::pair<E, std::string_view>, N> names;
    std::string_view expected;
};

constexpr EnumNames<Theme, 2> theme_names{{{{Theme::Light, "light"}, {Theme::Dark, "dark"}}},
                                          "\"light\" or \"dark\""};
constexpr EnumNames<EffectState, 3> effect_state_names{
    {{{EffectState::FollowsWindowActiveState, "followsWindowActiveState"},
      {EffectState::Active, "active"},
      {EffectState::Inactive, "inactive"}}},
    "\"followsWindowActiveState\", \"active\" or \"inactive\""};
constexpr EnumNames<BackgroundThrottling, 3> throttling_names{
    {{{BackgroundThrottling::Disabled, "disabled"},
      {BackgroundThrottling::Suspend, "suspend"},
      {BackgroundThrottling::Throttle, "throttle"}}},
    "\"disabled\", \"suspend\" or \"throttle\""};
constexpr EnumNames<ScrollBarStyle, 2> scroll_bar_names{
    {{{ScrollBarStyle::Default, "default"}, {ScrollBarStyle::FluentOverlay, "fluentOverlay"}}},
    "\"default\" or \"fluentOverlay\""};

// The match is exact and case-sensitive: for a theme, "dark" sets Theme::Dark, while "Dark" fails
// just as a number does. On failure out keeps its old value.
template <typename E, std::size_t N>
Decoded decode_enum(const EnumNames<E, N>& table, const json& value, E& out) {
    if (value.is_string()) {
        for (auto& [e, name] : table.names) {
            if (value.get_ref<const std::string&>() == name) {
                out = e;
                return {};
            }
        }
    }
    return tl::unexpected(std::string("one of ") + std::string(table.expected));
}

template <typename E, std::size_t N>
json encode_enum(const EnumNames<E, N>& table, E value) {
    for (auto& [e, name] : table.names) {
        if (e == value) {
            return std::string(name);
        }
    }
    // Reached when the table has no row for the value. A null reads back as absent for an optional
    // field but is refused for a plain one such as scrollBarStyle, so a new enumerator needs its
    // row.
    return nullptr;
}

template <>
struct Codec<bool> {
    static Decoded decode(const json& v, bool& out) {
        if (!v.is_boolean()) {
            return tl::unexpected(std::string("a boolean"));
        }
        out = v.get<bool>();
        return {};
    }
    static json encode(bool v) { return v; }
};

template <>
struct Codec<double> {
    static Decoded decode(const json& v, double& out) {
        // The type test comes first because get<double>() throws on a value that is not a number.
        // Integers pass, so 800 becomes 800.0. A json value built in code can hold NaN or
        // infinity, which the second test refuses.
        if (!v.is_number() || !std::isfinite(v.get<double>())) {
            return tl::unexpected(std::string("a finite number"));
        }
        out = v.get<double>();
        return {};
    }
    static json encode(double v) { return v; }
};

template <>
struct Codec<std::string> {
    static Decoded decode(const json& v, std::string& out) {
        if (!v.is_string()) {
            return tl::unexpected(std::string("a string"));
        }
        out = v.get<std::string>();
        return {};
    }
    static json encode(const std::string& v) { return v; }
};

Decoded decode_u32(const json& v, std::uint32_t& out) {
    // The value is compared at 64 bits before it is narrowed, so 4294967296 is refused instead of
    // wrapping to 0. Negative numbers and floats such as 10.0 fail the type test, and so does a
    // json value built in code from a signed int, even a positive one.
    if (!v.is_number_unsigned() ||
        v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        return tl::unexpected(std::string("an unsigned 32-bit integer"));
    }
    out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
    return {};
}

Decoded decode_byte(const json& v, std::uint8_t& out) {
    // As in decode_u32, the range test precedes the cast: 256 is an error and does not become 0.
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255) {
        return tl::unexpected(std::string("an integer from 0 to 255"));
    }
    out = static_cast<std::uint8_t>(v.get<std::uint64_t>());
    return {};
}

template <>
struct Codec<WindowUrl> {
    static Decoded decode(const json& v, WindowUrl& out) {
        if (!v.is_string()) {
            return tl::unexpected(std::string("a URL or an app path string"));
        }
        // Any string is accepted, because from_text only sorts it into App or External and cannot
        // fail. A malformed address therefore passes this stage.
        out = WindowUrl::from_text(v.get<std::string>());
        return {};
    }
    // The kind is not written, since reading derives it again from the text. A kind set by hand
    // that disagrees with the text is lost on the way through JSON.
    static json encode(const WindowUrl& v) { return v.value; }
};

template <>
struct Codec<Rgba> {
    static constexpr std::string_view expected =
        "a colour: an object with \"red\", \"green\", \"blue\" and \"alpha\" (0 to 255), "
        "or an array of 3 or 4 such numbers";
    static Decoded decode(const json& v, Rgba& out) {
        auto fail = [] { return tl::unexpected(std::string(expected)); };
        // The order matches names below and the array form, so one index selects both the input
        // and the channel. Channels are written as they are read, so a failure can leave out half
        // changed; the optional codec around it decodes into a temporary and drops that.
        std::array<std::uint8_t*, 4> channels{&out.red, &out.green, &out.blue, &out.alpha};
        if (v.is_object()) {
            constexpr std::array<const char*, 4> names{"red", "green", "blue", "alpha"};
            // Exactly four members, together with the test that each name is present, also rules
            // out extra keys. Unlike in the array form, alpha is required here.
            if (v.size() != 4) {
                return fail();
            }
            for (std::size_t i = 0; i < 4; ++i) {
                if (!v.contains(names[i]) || !decode_byte(v.at(names[i]), *channels[i])) {
                    return fail();
                }
            }
            return {};
        }
        if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
            // Set before the loop so that three numbers give an opaque colour: [255, 0, 0] keeps
            // alpha 255, while [255, 0, 0, 128] overwrites it with 128.
            out.alpha = 255;
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (!decode_byte(v[i], *channels[i])) {
                    return fail();
                }
            }
            return {};
        }
        return fail();
    }
    static json encode(const Rgba& v) {
        // Each inner list is a pair that starts with a string, which makes nlohmann build an
        // object, not an array. A colour read from an array is thus written back in the object
        // form.
        return {{"red", v.red}, {"green", v.green}, {"blue", v.blue}, {"alpha", v.alpha}};
    }
};

template <>
struct Codec<PreventOverflow> {
    static Decoded decode(const json& v, PreventOverflow& out) {
        auto fail = [] {
            return tl::unexpected(std::string(
                "a boolean or an object with \"width\" and \"height\" (unsigned 32-bit integers)"));
        };
        if (v.is_boolean()) {
            // A false is stored as a value, so it stays distinct from a missing or null
            // preventOverflow.
            out = v.get<bool>();
            return {};
        }
        if (!v.is_object() || v.size() != 2 || !v.contains("width") || !v.contains("height")) {
            return fail();
        }
        // Filled apart from out, so a good width followed by a bad height leaves out unchanged.
        OverflowMargin margin;
        if (!decode_u32(v.at("width"), margin.width) ||
            !decode_u32(v.at("height"), margin.height)) {
            return fail();
        }
        out = margin;
        return {};
    }
    static json encode(const PreventOverflow& v) {
        // The variant holds either a bool or a margin, so a null pointer here means std::get below
        // finds the margin.
        if (auto* flag = std::get_if<bool>(&v)) {
            return *flag;
        }
        auto& margin = std::get<OverflowMargin>(v);
        return {{"width", margin.width}, {"height", margin.height}};
    }
};

// Makes a Codec specialization that ties an enum to its name table. Each use has to come before
// code that instantiates that codec, such as Codec<WindowEffects>. The semicolon after each use
// closes the struct.
#define TORVANEL_ENUM_CODEC(Type, table)                                                       \
    template <>                                                                                \
    struct Codec<Type> {                                                                       \
        static Decoded decode(const json& v, Type& out) { return decode_enum(table, v, out); } \
        static json encode(Type v) { return encode_enum(table, v); }                           \
    }
TORVANEL_ENUM_CODEC(Theme, theme_names);
TORVANEL_ENUM_CODEC(EffectState, effect_state_names);
TORVANEL_ENUM_CODEC(BackgroundThrottling, throttling_names);
TORVANEL_ENUM_CODEC(ScrollBarStyle, scroll_bar_names);
#undef TORVANEL_ENUM_CODEC

template <typename T>
struct Codec<std::optional<T>> {
    // null means absent, as a key that is left out does.
    static Decoded decode(const json& v, std::optional<T>& out) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        // Decoding into a temporary keeps out as it was when the inner codec fails. There is no
        // encode here: the writers unwrap a filled optional themselves and omit an empty one.
        T value{};
        auto decoded = Codec<T>::decode(v, value);
        if (!decoded) {
            return decoded;
        }
        out = std::move(value);
        return {};
    }
};

template <>
struct Codec<WindowEffects> {
    static Decoded decode(const json& v, WindowEffects& out) {
        auto fail = [](std::string what) { return tl::unexpected(std::move(what)); };
        if (!v.is_object()) {
            return fail("an object with \"effects\", \"state\", \"radius\" and \"color\"");
        }
        for (auto& [key, member] : v.items()) {
            // Starts out as success, so the "effects" branch, which returns its own errors, passes
            // the check after the chain.
            Decoded decoded;
            if (key == "effects") {
                // Unlike the other members, "effects" may not be null, though it may be left out,
                // which gives an empty list. The names are kept as they come, without a check
                // against known effects.
                if (!member.is_array()) {
                    return fail("\"effects\" to be a list of effect names");
                }
                out.effects.clear();
                for (auto& effect : member) {
                    if (!effect.is_string()) {
                        return fail("\"effects\" to be a list of effect names");
                    }
                    out.effects.push_back(effect.get<std::string>());
                }
            } else if (key == "state") {
                decoded = Codec<std::optional<EffectState>>::decode(member, out.state);
            } else if (key == "radius") {
                decoded = Codec<std::optional<double>>::decode(member, out.radius);
            } else if (key == "color") {
                decoded = Codec<std::optional<Rgba>>::decode(member, out.color);
            } else {
                return fail("no member \"" + key + "\" in window effects");
            }
            if (!decoded) {
                // The text is worded to follow "expected " in from_json. A string as radius gives:
                // window setting "windowEffects": expected "radius" to be a finite number, got an
                // object. The last part describes the whole windowEffects value, not the member.
                return fail("\"" + key + "\" to be " + decoded.error());
            }
        }
        return {};
    }
    static json encode(const WindowEffects& v) {
        // Written even when the list is empty, so effects that are present but blank read back as
        // present.
        json out = {{"effects", v.effects}};
        if (v.state) {
            out["state"] = Codec<EffectState>::encode(*v.state);
        }
        if (v.radius) {
            out["radius"] = *v.radius;
        }
        if (v.color) {
            out["color"] = Codec<Rgba>::encode(*v.color);
        }
        return out;
    }
};

// Visits every field with its JSON key, for reading (S non-const) and writing (S const).
template <typename S, typename Visitor>
void for_each_field(S& s, Visitor&& visit) {
    // A member without a line here is neither read nor written, and its key is refused as unknown.
    // The order decides which of several bad values is reported. Keys must be string literals or
    // live as long, because from_json keeps views of them.
    visit("label", s.label);
    visit("create", s.create);
    visit("url", s.url);
    visit("userAgent", s.user_agent);
    visit("dragDropEnabled", s.drag_drop_enabled);
    visit("center", s.center);
    visit("x", s.x);
    visit("y", s.y);
    visit("width", s.width);
    visit("height", s.height);
    visit("minWidth", s.min_width);
    visit("minHeight", s.min_height);
    visit("maxWidth", s.max_width);
    visit("maxHeight", s.max_height);
    visit("preventOverflow", s.prevent_overflow);
    visit("resizable", s.resizable);
    visit("maximizable", s.maximizable);
    visit("minimizable", s.minimizable);
    visit("closable", s.closable);
    visit("title", s.title);
    visit("fullscreen", s.fullscreen);
    visit("focus", s.focus);
    visit("focusable", s.focusable);
    visit("transparent", s.transparent);
    visit("maximized", s.maximized);
    visit("visible", s.visible);
    visit("decorations", s.decorations);
    visit("alwaysOnBottom", s.always_on_bottom);
    visit("alwaysOnTop", s.always_on_top);
    visit("contentProtected", s.content_protected);
    visit("skipTaskbar", s.skip_taskbar);
    visit("windowClassname", s.window_classname);
    visit("theme", s.theme);
    visit("additionalBrowserArgs", s.additional_browser_args);
    visit("shadow", s.shadow);
    visit("windowEffects", s.window_effects);
    visit("incognito", s.incognito);
    visit("parent", s.parent);
    visit("proxyUrl", s.proxy_url);
    visit("zoomHotkeysEnabled", s.zoom_hotkeys_enabled);
    visit("browserExtensionsEnabled", s.browser_extensions_enabled);
    visit("useHttpsScheme", s.use_https_scheme);
    visit("devtools", s.devtools);
    visit("backgroundColor", s.background_color);
    visit("backgroundThrottling", s.background_throttling);
    visit("javascriptDisabled", s.javascript_disabled);
    visit("dataDirectory", s.data_directory);
    visit("scrollBarStyle", s.scroll_bar_style);
    visit("generalAutofillEnabled", s.general_autofill_enabled);
}

// "a string", "an object", … for an error that must not repeat the value itself.
std::string kind_of(const json& value) {
    switch (value.type()) {
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::null:
            return "null";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        case json::value_t::number_float:
            return "a number";
        // Covers the remaining nlohmann types, binary and discarded.
        default:
            return value.type_name();
    }
}

template <typename T>
json encode_field(const T& v) {
    // T is deduced from the argument, so to_json can pass the content of an optional without
    // naming its type.
    return Codec<T>::encode(v);
}

}  // namespace

WindowUrl WindowUrl::from_text(std::string text) {
    // A leading "scheme:" makes an external address; anything else is a path of the app scheme.
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto colon = text.find(':');
    // The scheme needs a letter first, then letters, digits, "+", "-" or "." up to the first
    // colon. "about:blank" is External; "pages/a:b" is App because of the slash before the colon.
    // "localhost:80" also counts as External, with "localhost" taken as the scheme. Empty text is
    // App with an empty value, not the default page.
    bool has_scheme = colon != std::string::npos && colon > 0 && is_alpha(text[0]);
    for (std::size_t i = 1; has_scheme && i < colon; ++i) {
        char c = text[i];
        has_scheme = is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    }
    return WindowUrl{has_scheme ? Kind::External : Kind::App, std::move(text)};
}

Result<WindowSettings> WindowSettings::from_json(const json& options) {
    if (!options.is_object()) {
        return make_error("window options must be a JSON object");
    }
    WindowSettings settings;
    std::set<std::string_view> known;
    std::string error;
    for_each_field(settings, [&](std::string_view key, auto& field) {
        // Collected during the same walk that decodes, so the accepted keys cannot differ from the
        // fields visited.
        known.insert(key);
        // The visitor cannot stop the walk, so after the first error the remaining fields are
        // passed over here.
        if (!error.empty()) {
            return;
        }
        auto it = options.find(std::string(key));
        if (it == options.end()) {
            return;
        }
        // decltype(field) is a reference, while Codec is specialized on plain types. A null is
        // fine for an optional such as x, but for width it gives "expected a finite number, got
        // null".
        auto decoded = Codec<std::remove_cvref_t<decltype(field)>>::decode(*it, field);
        if (!decoded) {
            // The type, never the value: a value can be any size and any depth.
            error = "window setting \"" + std::string(key) + "\": expected " + decoded.error() +
                    ", got " + kind_of(*it);
        }
    });
    if (!error.empty()) {
        return make_error(std::move(error));
    }
    // Runs only after all known fields decoded, so a bad value is reported ahead of an unknown
    // key.
    for (auto& [key, value] : options.items()) {
        if (!known.contains(key)) {
            return make_error("window setting \"" + key + "\": unknown key");
        }
    }
    return settings;
}

Result<WindowSettings> WindowSettings::from_json_text(std::string_view text) {
    // The nullptr means no parser callback, and false turns exceptions off, so bad text comes back
    // as a discarded value. When a key is repeated in the text, its last value is the one that
    // from_json sees.
    auto parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return make_error("window options are not valid JSON");
    }
    return from_json(parsed);
}

json WindowSettings::to_json() const {
    json out = json::object();
    for_each_field(*this, [&](std::string_view key, const auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        // Picks out std::optional by its two calls. WindowUrl has a data member named value but no
        // has_value(), so it takes the other branch.
        if constexpr (requires {
                          field.has_value();
                          field.value();
                      }) {
            if (field.has_value()) {
                out[std::string(key)] = encode_field(*field);
            }
        } else {
            // Plain fields are written even when they equal their defaults, so the output does not
            // depend on a later reader having the same defaults.
            out[std::string(key)] = encode_field<T>(field);
        }
    });
    return out;
}

}  // namespace torvanel
