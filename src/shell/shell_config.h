// The compiled-in configuration and the facts compiled beside it. Built once at start-up
// on the configuration thread, read-only afterwards and shared by every subsystem.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/grant_tables.h"
#include "shell/window_settings.h"

namespace torvanel {

enum class BridgePattern { Brownfield, Isolation };

// Where the front end comes from: a folder compiled into the asset table, or a URL.
struct FrontendLocation {
    enum class Kind { Folder, Url };
    Kind kind = Kind::Folder;
    std::string value;
};

// Content security policy and extra headers for pages of the app scheme.
struct AppSchemeResponseSettings {
    std::optional<std::string> content_security_policy;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct ShellConfig {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;
    std::vector<WindowSettings> windows;
    bool freeze_prototype = false;
    BridgePattern pattern = BridgePattern::Brownfield;
    std::optional<FrontendLocation> frontend;
    std::optional<std::string> development_url;
    // Installer and executable icons; packaging reads them, the running program never does.
    std::vector<std::string> installer_icons;
    std::optional<std::string> runtime_folder;
    std::map<std::string, nlohmann::json> plugin_settings;
    AppSchemeResponseSettings app_scheme_response;
};

struct SemanticVersion {
    std::uint32_t major = 0, minor = 0, patch = 0;
    std::string pre_release;
    std::string build_metadata;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string short_name;
};

// An RGBA image, 4 bytes a pixel, rows top to bottom.
struct RgbaIcon {
    std::uint32_t width = 0, height = 0;
    std::span<const std::uint8_t> pixels;
};

// Everything the application is built from.
struct ShellContext {
    ShellConfig config;
    PackageInfo package;
    RgbaIcon default_window_icon;
    bridge::GrantTables grants;
};

// The program's values. The web client URL and identifier come from the build's settings.
[[nodiscard]] ShellConfig make_shell_config();
[[nodiscard]] WindowSettings make_main_window_settings();
[[nodiscard]] PackageInfo make_package_info();
[[nodiscard]] RgbaIcon default_window_icon();
[[nodiscard]] ShellContext make_shell_context();

}  // namespace torvanel
