#include "bridge/invoke_transport.h"

#include "bridge/fallback_message.h"
#include "bridge/header_values.h"
#include "bridge/json_text.h"
#include "bridge/scheme_request.h"
#include "bridge/wire.h"
#include "util/log.h"

namespace torvanel::bridge {
namespace {

// Names neither key: the log may be read by someone the key must stay hidden from.
constexpr const char* key_mismatch_line =
    "a page call carried a wrong invoke key; it was dropped unanswered";

// Room for three headers: the content type set here and the two that finish() appends.
platform::SchemeResponse text_response(std::uint16_t status, std::string_view text) {
    platform::SchemeResponse response{status, {}, {text.begin(), text.end()}};
    response.headers.reserve(3);
    response.headers.emplace_back(headers::content_type, content_types::text_plain);
    return response;
}

// A page of another origin can read the answer only with the first header, and the custom response
// header only with the second. The page needs that one to tell success from failure, since
// scheme_response_for gives both status 200.
void add_access_control_headers(platform::SchemeResponse& response) {
    response.headers.emplace_back(headers::allow_origin, "*");
    response.headers.emplace_back(headers::expose_headers, headers::response);
}

void finish(platform::SchemeResponder& responder, platform::SchemeResponse response) {
    add_access_control_headers(response);
    responder.respond(std::move(response));
}

// A JSON string literal of a text of our own; invalid UTF-8 is replaced rather than refused.
std::string json_string_literal(std::string_view text) {
    std::string literal;
    if (!append_json_string(literal, text)) {
        // dump() would throw on invalid UTF-8 by default; the replace handler puts U+FFFD in its
        // place, so this function still yields a literal.
        literal =
            nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return literal;
}

// Both views point into the text given to split_command, so they hold only while that text lives
// unchanged.
struct CommandParts {
    bool is_plugin = false;
    std::string_view plugin;
    std::string_view command;
};

// "plugin:<name>|<command>[|…]" or a bare name; pieces after the second "|" are ignored.
CommandParts split_command(std::string_view cmd) {
    // "plugin:fs|read|x" gives plug-in "fs" and command "read"; "plugin:fs" gives "fs" with an
    // empty command; "greet" is a bare command with no plug-in.
    if (!cmd.starts_with(plugin_command_prefix)) {
        return {false, {}, cmd};
    }
    auto rest = cmd.substr(plugin_command_prefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) {
        return {true, rest, {}};
    }
    auto command = rest.substr(bar + 1);
    return {true, rest.substr(0, bar), command.substr(0, command.find('|'))};
}

// An address that does not parse counts as no address, not as an error.
std::optional<url::Url> frontend_url(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    auto parsed = url::Url::parse(*text);
    return parsed ? std::optional<url::Url>(std::move(*parsed)) : std::nullopt;
}

}  // namespace

// The status is 200 for failures too; the response header carries the verdict. Four header slots
// are reserved: two filled here and two by finish().
platform::SchemeResponse scheme_response_for(const PageCallOutcome& outcome) {
    platform::SchemeResponse response;
    response.status = 200;
    response.headers.reserve(4);
    auto answer = [&](std::string_view content_type, std::string_view status) {
        response.headers.emplace_back(headers::content_type, content_type);
        response.headers.emplace_back(headers::response, status);
    };
    if (auto* json = std::get_if<JsonText>(&outcome.value)) {
        response.body.assign(json->text.begin(), json->text.end());
        answer(content_types::json, response_ok);
    } else if (auto* bytes = std::get_if<Bytes>(&outcome.value)) {
        response.body = *bytes;
        answer(content_types::octet_stream, response_ok);
    } else {
        auto text = to_json_text(std::get<PageCallOutcome::Failure>(outcome.value).value);
        // A failure value that cannot be written as JSON is replaced by the reason, itself written
        // as a JSON string, so the body still fits its content type.
        auto body = text ? std::move(*text) : json_string_literal(text.error().message);
        response.body.assign(body.begin(), body.end());
        answer(content_types::json, response_error);
    }
    return response;
}

// m_pending is given a fresh store when the caller passes none, because pending_payloads() and the
// fallback responder dereference it without a test.
InvokeTransport::InvokeTransport(Inputs inputs)
    : m_invoke_key(std::move(inputs.invoke_key)),
      m_plugins(inputs.plugins),
      m_authority(std::move(inputs.grants)),
      m_local_decision(std::move(inputs.local_schemes), frontend_url(inputs.frontend_url)),
      m_pending(inputs.pending_payloads ? std::move(inputs.pending_payloads)
                                        : std::make_shared<PendingChannelPayloads>()) {}

InvokeTransport::~InvokeTransport() = default;

void InvokeTransport::set_webview_lookup(WebViewLookup lookup, MainThreadPoster post) {
    m_lookup = std::move(lookup);
    m_post_to_main = std::move(post);
    m_main_thread = std::this_thread::get_id();
}

platform::WebView* InvokeTransport::find_webview(platform::WebView& view) const {
    return m_lookup ? m_lookup(view.label()) : &view;
}

void InvokeTransport::handle_scheme_request(platform::WebView& view,
                                            platform::SchemeRequest request,
                                            platform::SchemeResponder responder) {
    // A preflight carries no call, so it is answered before the web view and key checks. Without
    // this answer the browser would not send the real request with its custom headers.
    if (request.method == "OPTIONS") {
        platform::SchemeResponse response{200, {{std::string(headers::allow_headers), "*"}}, {}};
        finish(responder, std::move(response));
        return;
    }
    if (request.method != "POST") {
        finish(responder, text_response(405, texts::only_post_and_options));
        return;
    }
    auto* live_view = find_webview(view);
    if (live_view == nullptr) {
        finish(responder, text_response(500, texts::webview_gone));
        return;
    }
    // The request is moved from here, so its method or headers must not be read below this line.
    auto decoded = decode_scheme_call(std::move(request), m_origins);
    if (!decoded) {
        finish(responder, text_response(500, decoded.error().message));
        return;
    }
    // std::function needs a copyable target; the responder itself stays single-use.
    auto shared = std::make_shared<platform::SchemeResponder>(std::move(responder));
    PageCallResponder respond = [shared](PageCallOutcome outcome) {
        finish(*shared, scheme_response_for(outcome));
    };
    judge_and_route(*live_view, *decoded, respond);
}

void InvokeTransport::handle_page_message(platform::WebView& view, platform::PageMessage message) {
    auto* live_view = find_webview(view);
    if (live_view == nullptr) {
        return;
    }
    auto parsed = parse_fallback_message(message.text);
    if (!parsed) {
        std::string text(texts::json_error_prefix);
        text += parsed.error().message;
        live_view->evaluate_script(std::string(page_calls::console_error) +
                                   json_string_literal(text) + ")");
        return;
    }
    SchemeCall decoded;
    auto& call = decoded.call;
    call.cmd = std::move(parsed->cmd);
    call.callback = parsed->callback;
    call.error = parsed->error;
    call.url = m_origins.parse(message.source_url);
    if (auto* text = std::get_if<PayloadText>(&parsed->payload)) {
        // Parsed only if a command needs it, as a request body is, from where it lies.
        decoded.pending_payload = *text;
        decoded.pending_message = std::move(message.text);
    } else {
        call.body = std::move(std::get<nlohmann::json>(parsed->payload));
    }
    call.headers = std::move(parsed->headers);
    call.invoke_key = std::move(parsed->invoke_key);
    auto respond = fallback_responder(*live_view, call, parsed->custom_protocol_ipc_blocked);
    judge_and_route(*live_view, decoded, respond);
}

// The returned closure holds this transport by pointer, so it must not run after the transport is
// gone. It copies the label instead of keeping the view when a lookup is set, because the view may
// close before the answer comes.
PageCallResponder InvokeTransport::fallback_responder(platform::WebView& view, const PageCall& call,
                                                      bool custom_protocol_ipc_blocked) {
    // A blocked custom protocol could not fetch a parked answer, and the fetch's own answer
    // must not be parked again.
    const bool channel_allowed =
        call.cmd != fetch_channel_data_command && !custom_protocol_ipc_blocked;
    platform::WebView* fixed_view = m_lookup ? nullptr : &view;
    return [this, fixed_view, label = view.label(), callback = call.callback, error = call.error,
            channel_allowed](PageCallOutcome outcome) {
        std::string script;
        if (auto* failure = std::get_if<PageCallOutcome::Failure>(&outcome.value)) {
            auto text = to_json_text(failure->value);
            script = run_callback_script(error,
                                         text ? *text : json_string_literal(text.error().message));
        } else if (auto* json = std::get_if<JsonText>(&outcome.value)) {
            // Objects and arrays may go through the channel; a plain value such as 42 or "ok" is
            // passed straight to the callback. The first character decides, so text with leading
            // blanks counts as plain.
            const bool structured =
                !json->text.empty() && (json->text.front() == '{' || json->text.front() == '[');
            script = structured && channel_allowed
                         ? answer_channel_script(callback, std::move(*json), *m_pending)
                         : run_callback_script(callback, json->text);
        } else {
            auto& bytes = std::get<Bytes>(outcome.value);
            script = channel_allowed ? answer_channel_script(callback, std::move(bytes), *m_pending)
                                     : run_callback_script(callback, bytes_as_json_array(bytes));
        }
        // Looked up again, on the main thread, which alone may read the window store: the web
        // view may have gone while the command ran.
        auto deliver = [this, fixed_view, label, script = std::move(script)]() mutable {
            auto* target = m_lookup ? m_lookup(label) : fixed_view;
            if (target != nullptr) {
                target->evaluate_script(std::move(script));
            }
        };
        // set_webview_lookup stores the poster and the thread id together, so the id is compared
        // only when it has been set. An answer already on the main thread is delivered at once,
        // possibly before handle_page_message returns.
        if (m_post_to_main && std::this_thread::get_id() != m_main_thread) {
            m_post_to_main(std::move(deliver));
        } else {
            deliver();
        }
    };
}

void InvokeTransport::judge_and_route(platform::WebView& view, SchemeCall& decoded,
                                      PageCallResponder& respond) {
    auto& call = decoded.call;
    const auto origin =
        call.url ? m_local_decision.decide(*call.url) : RequestOrigin::remote(nullptr);

    // Only the scripts of this run know the key: a call without it did not come from them.
    if (!equal_constant_time(call.invoke_key, m_invoke_key)) {
        log_line("%s", key_mismatch_line);
        return;
    }

    const std::string_view cmd = call.cmd;
    const auto parts = split_command(cmd);
    // Default deny: every plug-in command and every remote call needs a grant. The channel
    // fetch is exempt, since it only hands back what the host parked for this run's pages.
    const bool needs_grant = (parts.is_plugin || origin.kind == RequestOrigin::Kind::Remote ||
                              m_authority.app_manifest()) &&
                             cmd != fetch_channel_data_command;
    if (needs_grant && !m_authority.allows(cmd, view.window_label(), view.label(), origin)) {
        respond(PageCallOutcome::failure_text(format_text(texts::not_allowed_by_acl, cmd)));
        return;
    }

    if (!parts.is_plugin) {
        // The program has no commands of its own.
        respond(PageCallOutcome::failure_text(format_text(texts::command_not_found, cmd)));
        return;
    }
    for (const auto& plugin : m_plugins) {
        if (plugin->name() == parts.plugin) {
            if (auto built = build_json_body(decoded); !built) {
                respond(PageCallOutcome::failure_text(std::move(built.error().message)));
                return;
            }
            if (plugin->handle_command(parts.command, call, respond) == CommandHandling::Handled) {
                return;
            }
            respond(PageCallOutcome::failure_text(
                format_text(texts::command_not_found, parts.command)));
            return;
        }
    }
    respond(PageCallOutcome::failure_text(format_text(texts::plugin_not_found, parts.plugin)));
}

}  // namespace torvanel::bridge
