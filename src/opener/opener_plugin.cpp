/*
 * Answers a page's requests to open an address, a local file or a file's folder with the desktop's
 * handler. A call passes from handle_command to the method for its command, which reads the
 * argument, checks it and hands a URI to the launcher; failures at these steps become the text of
 * a rejected call. Web addresses are limited by scheme and local paths by the settings, so
 * initialise has to run before paths can be opened.
 */
#include "opener/opener_plugin.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "embedded/opener_scripts.h"
#include "opener/opener_settings.h"
#include "opener/opener_texts.h"
#include "url/percent_encoding.h"
#include "url/url.h"

namespace torvanel::opener {
namespace {

using bridge::PageCallOutcome;

constexpr std::string_view open_url_command = "open_url";
constexpr std::string_view open_path_command = "open_path";
constexpr std::string_view reveal_command = "reveal_item_in_dir";

// The one string member |key| of an object payload.
std::optional<std::string> string_argument(const bridge::PageCall& call, const char* key) {
    // The body can hold something other than JSON, and then get_if gives null; that, a payload
    // that is no object and a member that is no string all count as a missing argument.
    const auto* json = std::get_if<nlohmann::json>(&call.body);
    if (json == nullptr || !json->is_object()) {
        return std::nullopt;
    }
    auto member = json->find(key);
    if (member == json->end() || !member->is_string()) {
        return std::nullopt;
    }
    return member->get<std::string>();
}

std::string file_url(std::string_view path) {
    std::string out = "file://";
    for (char c : path) {
        // "%" itself must be escaped, or a name holding "%41" would come back as "A".
        if (c == '%') {
            out += "%25";
        } else {
            url::percent_encode_append(out, std::string_view(&c, 1), url::PercentEncodeSet::Path);
        }
    }
    return out;
}

class OpenerPlugin final : public bridge::Plugin {
public:
    explicit OpenerPlugin(std::shared_ptr<ExternalOpener> launcher)
        : m_launcher(std::move(launcher)) {}

    std::string_view name() const override { return plugin_name; }
    std::string page_script() const override { return std::string(scripts::opener); }

    Result<> initialise(const nlohmann::json& settings) override {
        auto parsed = parse_opener_settings(settings);
        if (!parsed) {
            return tl::unexpected(parsed.error());
        }
        // Reached only when parsing succeeded; after an error the earlier settings stay in force.
        m_settings = *parsed;
        return {};
    }

    bridge::CommandHandling handle_command(std::string_view command, const bridge::PageCall& call,
                                           bridge::PageCallResponder& respond) override {
        PageCallOutcome outcome;
        if (command == open_url_command) {
            outcome = open_url(call);
        } else if (command == open_path_command) {
            outcome = open_path(call, PathTarget::Item);
        } else if (command == reveal_command) {
            outcome = open_path(call, PathTarget::Folder);
        } else {
            // Returns before |respond| is moved from, so the caller still holds a usable
            // responder.
            return bridge::CommandHandling::UnknownCommand;
        }
        auto respond_once = std::move(respond);
        respond_once(std::move(outcome));
        return bridge::CommandHandling::Handled;
    }

private:
    enum class PathTarget { Item, Folder };

    PageCallOutcome open_url(const bridge::PageCall& call) {
        auto text = string_argument(call, "url");
        if (!text) {
            return PageCallOutcome::failure_text(texts::invalid_arguments(open_url_command));
        }
        auto parsed = url::Url::parse(*text);
        if (!parsed) {
            return PageCallOutcome::failure_text(texts::invalid_url(*text));
        }
        if (!is_openable_scheme(parsed->scheme())) {
            return PageCallOutcome::failure_text(texts::url_not_allowed(parsed->href()));
        }
        // Launches the parsed form and not the page's text, so the address that was checked is the
        // one opened.
        return launch(parsed->href());
    }

    // The permission check comes before the path is examined, so while paths are refused a
    // relative path gets the same answer as an absolute one.
    PageCallOutcome open_path(const bridge::PageCall& call, PathTarget target) {
        auto command = target == PathTarget::Item ? open_path_command : reveal_command;
        auto path = string_argument(call, "path");
        if (!path) {
            return PageCallOutcome::failure_text(texts::invalid_arguments(command));
        }
        // Local files stay out of a page's reach unless the configuration opens them up.
        if (m_settings.paths != PathOpening::Allowed) {
            return PageCallOutcome::failure_text(texts::path_not_allowed(*path));
        }
        // A JSON string can hold a zero byte, but a file system path cannot.
        if (!path->starts_with('/') || path->find('\0') != std::string::npos) {
            return PageCallOutcome::failure_text(texts::invalid_path(*path));
        }
        std::string_view opened = *path;
        if (target == PathTarget::Folder) {
            // The search starts before a trailing slash, so "/home/a/" gives "/home/", just as
            // "/home/a" does. For "/" it starts at 0 and the result is "/" itself. A slash is
            // always found, because the path was checked to begin with one.
            auto slash = opened.find_last_of('/', opened.size() > 1 ? opened.size() - 2 : 0);
            opened = opened.substr(0, slash + 1);
        }
        return launch(file_url(opened));
    }

    // Success means that the handler was started, not that it has finished.
    PageCallOutcome launch(const std::string& uri) {
        auto opened = m_launcher->open(uri);
        if (!opened) {
            return PageCallOutcome::failure_text(opened.error().message);
        }
        return PageCallOutcome::success_json("null");
    }

    std::shared_ptr<ExternalOpener> m_launcher;
    // Paths are refused until initialise stores settings that allow them.
    OpenerSettings m_settings;
};

}  // namespace

// |scheme| is compared exactly, in lower case and without the colon: "HTTP" and "http:" are both
// refused.
bool is_openable_scheme(std::string_view scheme) {
    static constexpr std::array<std::string_view, 4> openable = {"http", "https", "mailto", "tel"};
    return std::find(openable.begin(), openable.end(), scheme) != openable.end();
}

std::unique_ptr<bridge::Plugin> make_opener_plugin() {
    return make_opener_plugin(make_system_opener());
}

// |launcher| must not be null; launch uses it unchecked.
std::unique_ptr<bridge::Plugin> make_opener_plugin(std::shared_ptr<ExternalOpener> launcher) {
    return std::make_unique<OpenerPlugin>(std::move(launcher));
}

}  // namespace torvanel::opener
