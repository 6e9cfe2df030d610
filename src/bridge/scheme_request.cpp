#include "bridge/scheme_request.h"

#include "bridge/header_values.h"
#include "bridge/wire.h"
#include "url/mime_type.h"
#include "url/percent_encoding.h"
#include "url/utf8.h"

namespace torvanel::bridge {
namespace {

enum class BodyKind { Bytes, Json, Unsupported };

struct CallbackHeaderTexts {
    std::string_view name, missing, not_string, not_numeric;
};

Result<std::uint32_t> read_callback_id(const platform::HeaderList& headers,
                                       const CallbackHeaderTexts& texts) {
    auto value = platform::find_header(headers, texts.name);
    if (!value) {
        return make_error(std::string(texts.missing));
    }
    if (!is_visible_ascii(*value)) {
        return make_error(std::string(texts.not_string));
    }
    auto id = parse_u32(*value);
    if (!id) {
        return make_error(std::string(texts.not_numeric));
    }
    return *id;
}

}  // namespace

std::string command_from_url(std::string_view url) {
    std::string_view path;
    if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        auto rest = url.substr(scheme_end + 3);
        if (auto slash = rest.find('/'); slash != std::string_view::npos) {
            path = rest.substr(slash);
        }
    }
    path = path.substr(0, path.find_first_of("?#"));
    if (!path.empty()) {
        path.remove_prefix(1);
    }
    if (path.find('%') == std::string_view::npos && url::is_valid_utf8(path)) {
        return std::string(path);
    }
    return url::utf8_decode_lossy(url::percent_decode(path));
}

Result<PageCall> decode_scheme_request(platform::SchemeRequest&& request) {
    PageCall call;
    const auto& headers = request.headers;
    call.cmd = command_from_url(request.url);

    // A missing or unreadable header counts as octet-stream. Parameters (a charset) do not
    // matter: the type and subtype decide.
    BodyKind body_kind = BodyKind::Bytes;
    std::optional<url::MimeType> content_type;
    if (auto value = platform::find_header(headers, headers::content_type);
        value && is_visible_ascii(*value)) {
        auto parsed = url::MimeType::parse(*value);
        if (!parsed) {
            return make_error(std::string(texts::unknown_content_type));
        }
        if (parsed->type() == "application" && parsed->subtype() == "json") {
            body_kind = BodyKind::Json;
        } else if (!(parsed->type() == "application" && parsed->subtype() == "octet-stream")) {
            body_kind = BodyKind::Unsupported;
            content_type = std::move(*parsed);
        }
    }

    auto key = platform::find_header(headers, headers::invoke_key);
    if (!key) {
        return make_error(std::string(texts::missing_invoke_key));
    }
    if (!is_visible_ascii(*key)) {
        return make_error(std::string(texts::invoke_key_not_string));
    }
    call.invoke_key = *key;

    auto origin = platform::find_header(headers, headers::origin);
    if (!origin) {
        return make_error(std::string(texts::missing_origin));
    }
    if (!is_visible_ascii(*origin)) {
        return make_error(std::string(texts::origin_not_string));
    }
    auto origin_url = url::Url::parse(*origin);
    if (!origin_url) {
        return make_error(std::string(texts::origin_not_url));
    }
    call.url = std::move(*origin_url);

    auto callback =
        read_callback_id(headers, {headers::callback, texts::missing_callback,
                                   texts::callback_not_string, texts::callback_not_numeric});
    if (!callback) {
        return tl::unexpected(std::move(callback.error()));
    }
    call.callback = *callback;
    auto error = read_callback_id(headers, {headers::error, texts::missing_error,
                                            texts::error_not_string, texts::error_not_numeric});
    if (!error) {
        return tl::unexpected(std::move(error.error()));
    }
    call.error = *error;

    if (body_kind == BodyKind::Unsupported) {
        return make_error(
            format_text(texts::content_type_not_implemented, content_type->serialize()));
    }
    if (body_kind == BodyKind::Json) {
        if (request.body.empty()) {
            call.body = nlohmann::json::object();
        } else {
            try {
                call.body = nlohmann::json::parse(request.body.begin(), request.body.end());
            } catch (const nlohmann::json::exception& failure) {
                return make_error(json_error_message(failure));
            }
        }
    } else {
        call.body = std::move(request.body);
    }
    call.headers = std::move(request.headers);
    return call;
}

}  // namespace torvanel::bridge
