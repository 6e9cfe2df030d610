/*
 * Builds the fixed values the program starts from. make_shell_context puts the configuration, the
 * package facts and the window icon together into one value, and the configuration in turn takes
 * its single window from make_main_window_settings. Each function builds a fresh value from
 * constants, so they share no state and can be called in any order.
 */
#include "shell/shell_config.h"

#include "build_settings.h"
#include "embedded/shell_icon.h"

namespace torvanel {

WindowSettings make_main_window_settings() {
    WindowSettings main;
    main.label = "main";
    main.url = WindowUrl{WindowUrl::Kind::External, build::web_client_url};
    main.center = true;
    main.width = 1280;
    main.height = 820;
    main.min_width = 900;
    main.min_height = 600;
    main.title = "Torvanel";
    return main;
}

ShellConfig make_shell_config() {
    ShellConfig config;
    config.product_name = "Torvanel";
    // The same version stands as numbers in make_package_info, so change both together.
    config.version = "3.1.1";
    config.identifier = build::app_identifier;
    config.windows = {make_main_window_settings()};
    config.freeze_prototype = false;
    config.pattern = BridgePattern::Brownfield;
    config.frontend = FrontendLocation{FrontendLocation::Kind::Folder, "../dist"};
    config.installer_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                              "icons/icon.icns", "icons/icon.ico"};
    return config;
}

PackageInfo make_package_info() {
    return PackageInfo{
        .name = "Torvanel",
        .version = SemanticVersion{3, 1, 1, {}, {}},
        .authors = "Torvanel",
        .description = "Application de bureau Torvanel",
        .short_name = "torvanel-desktop",
    };
}

RgbaIcon default_window_icon() {
    auto& bytes = embedded::default_window_icon_rgba;
    // The span only points at the embedded bytes and copies nothing; 32 x 32 pixels at 4 bytes
    // each take 4096 bytes.
    return RgbaIcon{32, 32,
                    std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())};
}

ShellContext make_shell_context() {
    // The grant is empty on purpose: no page, local or remote, may reach a plug-in command.
    return ShellContext{make_shell_config(), make_package_info(), default_window_icon(), {}};
}

}  // namespace torvanel
