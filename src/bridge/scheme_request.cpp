/*
 * Decodes a custom-scheme request in two steps, so that a call can be judged before its JSON is
 * built. decode_scheme_call takes the command from the URL, checks the headers and stores the body
 * as raw bytes, as a finished value, or as JSON text marked pending. build_json_body later turns
 * what is pending into a value, and decode_scheme_request runs both in that order. The caller's
 * OriginCache spares repeated parsing of the same origin text.
 */
#include "bridge/scheme_request.h"

#include "bridge/header_values.h"
#include "bridge/json_text.h"
#include "bridge/wire.h"
#include "url/mime_type.h"
#include "url/percent_encoding.h"
#include "url/utf8.h"

namespace torvanel::bridge {
namespace {

enum class BodyKind { Bytes, Json, Unsupported };

// Filled by position where read_callback_id is called, so the order of these views must match the
// braces there.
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

std::shared_ptr<const url::Url> OriginCache::parse(std::string_view origin) {
    for (const auto& entry : m_entries) {
        // An unused slot has an empty text; the null test keeps an empty origin from matching it.
        if (entry.url && entry.text == origin) {
            return entry.url;
        }
    }
    auto parsed = url::Url::parse(origin);
    // A text that fails is not stored, so it pushes out no good entry and is parsed anew each
    // time.
    if (!parsed) {
        return nullptr;
    }
    // Slots are refilled in turn, whatever their use: after four insertions m_next is (3 + 1) % 4
    // = 0, so the fifth origin replaces the first, even one that was just matched.
    auto& slot = m_entries[m_next];
    m_next = (m_next + 1) % m_entries.size();
    slot.text.assign(origin);
    slot.url = std::make_shared<const url::Url>(std::move(*parsed));
    return slot.url;
}

// A path of "/plugin%3Aopener%7Copen_url?x=1" gives the command "plugin:opener|open_url". Without
// "://" or a slash after it, the path stays empty and so does the command.
std::string command_from_url(std::string_view url) {
    std::string_view path;
    if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        auto rest = url.substr(scheme_end + 3);
        if (auto slash = rest.find('/'); slash != std::string_view::npos) {
            path = rest.substr(slash);
        }
    }
    // Cut before decoding, so an encoded "%3F" or "%23" stays part of the command. With neither
    // mark present, npos keeps the whole path.
    path = path.substr(0, path.find_first_of("?#"));
    if (!path.empty()) {
        path.remove_prefix(1);
    }
    // "%" with two hex digits is a byte; any other "%" stays as it is.
    auto command = url::percent_decode(path);
    if (!url::is_valid_utf8(command)) {
        command = url::utf8_decode_lossy(command);
    }
    return command;
}

// With nothing pending this succeeds and changes nothing. A parse failure leaves the pending state
// as it was.
Result<> build_json_body(SchemeCall& decoded) {
    if (decoded.pending_payload) {
        auto value = parse_json(decoded.pending_payload->in(decoded.pending_message));
        if (!value) {
            return tl::unexpected(std::move(value.error()));
        }
        decoded.call.body = std::move(*value);
        // The payload is only a place in pending_message, so the two are dropped together, after
        // the value is built.
        decoded.pending_payload.reset();
        decoded.pending_message = {};
        return {};
    }
    if (!decoded.json_body_pending) {
        return {};
    }
    auto& bytes = std::get<Bytes>(decoded.call.body);
    if (bytes.empty()) {
        decoded.call.body = nlohmann::json::object();
    } else {
        auto value =
            parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!value) {
            return tl::unexpected(std::move(value.error()));
        }
        // Replaces the bytes that |bytes| refers to, so parsing has to be finished by here.
        decoded.call.body = std::move(*value);
    }
    decoded.json_body_pending = false;
    return {};
}

Result<PageCall> decode_scheme_request(platform::SchemeRequest&& request) {
    OriginCache origins;
    auto decoded = decode_scheme_call(std::move(request), origins);
    if (!decoded) {
        return tl::unexpected(std::move(decoded.error()));
    }
    if (auto built = build_json_body(*decoded); !built) {
        return tl::unexpected(std::move(built.error()));
    }
    return std::move(decoded->call);
}

Result<SchemeCall> decode_scheme_call(platform::SchemeRequest&& request, OriginCache& origins) {
    SchemeCall decoded;
    auto& call = decoded.call;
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
            // Not an error yet: the header checks below come first, so a "text/plain" request
            // without an invoke key is told of the missing key. content_type is set only in this
            // branch, which the dereference further down relies on.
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
    call.url = origins.parse(*origin);
    if (!call.url) {
        return make_error(std::string(texts::origin_not_url));
    }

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
    if (body_kind == BodyKind::Json && !request.body.empty()) {
        const std::string_view text(reinterpret_cast<const char*>(request.body.data()),
                                    request.body.size());
        // Only a body the quick check cannot vouch for goes through the full parser here, for
        // its verdict and its message.
        if (check_json(text) != JsonCheck::Valid) {
            // If the parser accepts the text after all, its value is kept and json_body_pending
            // stays false, so the text is not parsed again.
            auto value = parse_json(text);
            if (!value) {
                return tl::unexpected(std::move(value.error()));
            }
            call.body = std::move(*value);
        } else {
            call.body = std::move(request.body);
            decoded.json_body_pending = true;
        }
    } else if (body_kind == BodyKind::Json) {
        call.body = nlohmann::json::object();
    } else {
        call.body = std::move(request.body);
    }
    // Moved last, since |headers| refers to request.headers and is read by the checks above.
    call.headers = std::move(request.headers);
    return decoded;
}

}  // namespace torvanel::bridge
