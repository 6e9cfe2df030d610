/*
 * Turns a WebKit custom-scheme request into a plain record for a handler, and the handler's answer
 * back into a WebKit response. Method, URL and headers are copied first, then the body is read if
 * there is one, and the handler gets the record together with a responder. Answers pass through
 * the main queue before they touch the request, so they may come from another thread. The first
 * answer takes the request out of the shared PendingRequest, and a later one finds it empty and
 * does nothing.
 */
#include "platform/gtk/scheme_bridge.h"

#include <memory>
#include <utility>

#include "platform/gtk/body_reader.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/main_queue.h"

namespace torvanel::platform::gtk {
namespace {

// WebKit objects are released on the main thread, even when the last owner is elsewhere.
struct PendingRequest {
    explicit PendingRequest(WebKitURISchemeRequest* native)
        : request(GRef<WebKitURISchemeRequest>::retain(native)) {}
    // A request that was never answered still has its reference here; it moves into the task, so
    // the unref happens in the main loop. After an answer there is nothing left to post.
    ~PendingRequest() {
        if (request) {
            post_to_main([owned = std::move(request)]() mutable { owned.reset(); });
        }
    }
    GRef<WebKitURISchemeRequest> request;
};

void finish(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
    // g_bytes_new copies the body, so the stream stays valid after the answer is gone.
    auto bytes = g_bytes_new(answer.body.data(), answer.body.size());
    auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = GRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), answer.status,
                                          soup_status_get_phrase(answer.status));
    // Content-Type goes in the header list, where fetch() reads it; a document load takes its
    // type from the response's own content type alone, and without it guesses from the path.
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps repeated names as separate headers. If Content-Type comes twice, the last
    // value becomes the response's own type.
    for (auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void read_scheme_request(WebKitURISchemeRequest* request,
                         std::function<void(SchemeRequest, SchemeResponder)> done) {
    SchemeRequest record;
    if (auto* method = webkit_uri_scheme_request_get_http_method(request)) {
        record.method = method;
    } else {
        record.method = "GET";
    }
    record.url = webkit_uri_scheme_request_get_uri(request);
    if (auto* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer list) {
                static_cast<HeaderList*>(list)->emplace_back(name, value);
            },
            &record.headers);
    }
    // The body stream is ours to release.
    auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    // Without a body, the handler runs before this function returns.
    if (!stream) {
        done(std::move(record), make_scheme_responder(request));
        return;
    }
    // The read may end after the caller has returned, so the callback holds its own reference to
    // the request.
    read_body_now_or_later(
        stream.get(), max_scheme_request_body, scheme_body_too_large_text,
        [record = std::move(record), request = GRef<WebKitURISchemeRequest>::retain(request),
         done = std::move(done)](BodyRead read) mutable {
            auto responder = make_scheme_responder(request.get());
            // A refused body is answered here and the handler is never called.
            if (auto* refusal = std::get_if<SchemeResponse>(&read)) {
                responder.respond(std::move(*refusal));
                return;
            }
            record.body = std::move(std::get<std::vector<std::uint8_t>>(read));
            done(std::move(record), std::move(responder));
        });
}

SchemeResponder make_scheme_responder(WebKitURISchemeRequest* request) {
    auto pending = std::make_shared<PendingRequest>(request);
    return SchemeResponder([pending](SchemeResponse answer) {
        run_now_on_main_or_post([pending, answer = std::move(answer)] {
            if (auto owned = std::move(pending->request)) {
                finish(owned.get(), answer);
            }
        });
    });
}

}  // namespace torvanel::platform::gtk
