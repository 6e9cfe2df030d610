// What the page scripts are told about the system the program runs on, and where the web view
// serves its local schemes there. One value set per system; the build picks the target's.
#pragma once

#include <string>
#include <string_view>

namespace torvanel::bridge {

// Where a local scheme N lives inside the web view.
enum class LocalSchemeForm {
    // "N://localhost/…": a scheme of its own, which nothing but the web view can answer.
    OwnScheme,
    // "http://N.localhost/…": a pseudo-host the engine intercepts before the network.
    HttpPseudoHost,
};

struct PagePlatform {
    std::string_view os_name;
    std::string_view path_separator;
    std::string_view path_delimiter;
    LocalSchemeForm scheme_form;
};

inline constexpr PagePlatform linux_page_platform{"linux", "/", ":", LocalSchemeForm::OwnScheme};
inline constexpr PagePlatform windows_page_platform{"windows", "\\", ";",
                                                    LocalSchemeForm::HttpPseudoHost};

// The root of local scheme |scheme| inside the web view: "kaveo://localhost/" or
// "http://kaveo.localhost/". The address the web view is sent to, and reports back.
[[nodiscard]] inline std::string local_scheme_root(LocalSchemeForm form, std::string_view scheme) {
    return form == LocalSchemeForm::HttpPseudoHost ? "http://" + std::string(scheme) + ".localhost/"
                                                   : std::string(scheme) + "://localhost/";
}

// The value set of the system this program is built for.
[[nodiscard]] const PagePlatform& target_page_platform();

}  // namespace torvanel::bridge
