#include "platform/gtk/scheme_bridge.h"

#include <algorithm>
#include <memory>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/main_queue.h"

namespace torvanel::platform::gtk {
namespace {

// WebKit objects are released on the main thread, even when the last owner is elsewhere.
struct PendingRequest {
    explicit PendingRequest(WebKitURISchemeRequest* native)
        : request(GRef<WebKitURISchemeRequest>::retain(native)) {}
    ~PendingRequest() {
        if (request) {
            post_to_main([owned = std::move(request)]() mutable { owned.reset(); });
        }
    }
    GRef<WebKitURISchemeRequest> request;
};

void finish(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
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

namespace {

constexpr std::size_t read_chunk = 256 * 1024;

// One body being read: the record so far, the stream, and who gets the record.
struct BodyRead {
    SchemeRequest record;
    GRef<WebKitURISchemeRequest> request;
    GRef<GInputStream> stream;
    std::function<void(SchemeRequest, SchemeResponder)> done;
    std::size_t filled = 0;  // bytes of record.body read so far
};

SchemeResponse text_answer(std::uint16_t status, std::string_view text) {
    // Readable by the page that sent the request, whatever its origin: it says why it failed.
    return {status,
            {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
            {text.begin(), text.end()}};
}

void read_next(std::unique_ptr<BodyRead> read);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (n < 0) {
        // A body cut short is not a shorter body.
        auto answer = text_answer(400, error->message);
        g_error_free(error);
        make_scheme_responder(read->request.get()).respond(std::move(answer));
        return;
    }
    read->filled += static_cast<std::size_t>(n);
    if (n == 0) {
        read->record.body.resize(read->filled);
        auto responder = make_scheme_responder(read->request.get());
        auto done = std::move(read->done);
        done(std::move(read->record), std::move(responder));
        return;
    }
    if (read->filled > max_scheme_request_body) {
        make_scheme_responder(read->request.get())
            .respond(text_answer(413, scheme_body_too_large_text));
        return;
    }
    read_next(std::move(read));
}

void read_next(std::unique_ptr<BodyRead> read) {
    // At most one byte past the limit is ever asked for, so a page cannot make the host hold
    // more than the limit.
    const auto wanted = std::min(read_chunk, max_scheme_request_body + 1 - read->filled);
    read->record.body.resize(read->filled + wanted);
    auto* buffer = read->record.body.data() + read->filled;
    auto* stream = read->stream.get();
    g_input_stream_read_async(stream, buffer, wanted, G_PRIORITY_DEFAULT, nullptr, on_read,
                              read.release());
}

}  // namespace

void read_scheme_request(WebKitURISchemeRequest* request,
                         std::function<void(SchemeRequest, SchemeResponder)> done) {
    auto read = std::make_unique<BodyRead>();
    auto& record = read->record;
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
    read->stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!read->stream) {
        done(std::move(read->record), make_scheme_responder(request));
        return;
    }
    read->request = GRef<WebKitURISchemeRequest>::retain(request);
    read->done = std::move(done);
    read_next(std::move(read));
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
