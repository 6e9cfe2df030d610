/*
 * Collects a request body in memory through a chain of asynchronous GIO reads and hands the caller
 * either the bytes or a plain-text error answer. read_next() asks for one chunk; on_read() takes
 * it in and either asks for the next or calls done, so one read is pending at a time. One
 * heap-allocated Reading carries the state between the two and is freed after done has run.
 */
#include "platform/gtk/body_reader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/gobject_ref.h"

namespace torvanel::platform::gtk {
namespace {

constexpr std::size_t read_chunk = 256 * 1024;

struct Reading {
    GRef<GInputStream> stream;
    std::size_t limit = 0;
    std::string too_large_text;
    std::function<void(BodyRead)> done;
    std::vector<std::uint8_t> body;
    std::size_t filled = 0;  // bytes of body read so far
};

SchemeResponse text_answer(std::uint16_t status, std::string_view text) {
    // Readable by the page that sent the request, whatever its origin: it says why it failed.
    return {status,
            {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
            {text.begin(), text.end()}};
}

void read_next(std::unique_ptr<Reading> reading);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (n < 0) {
        auto answer = text_answer(400, error->message);
        g_error_free(error);
        reading->done(std::move(answer));
        return;
    }
    reading->filled += static_cast<std::size_t>(n);
    if (n == 0) {
        // Drops the space read_next() added for bytes that did not come.
        reading->body.resize(reading->filled);
        reading->done(std::move(reading->body));
        return;
    }
    if (reading->filled > reading->limit) {
        reading->done(text_answer(413, reading->too_large_text));
        return;
    }
    read_next(std::move(reading));
}

// With limit 10 and 10 bytes read, one more byte is asked for: 0 back means the body fits exactly,
// 1 back makes 11 and on_read() answers 413.
void read_next(std::unique_ptr<Reading> reading) {
    // At most one byte past the limit is ever asked for.
    const auto wanted = std::min(read_chunk, reading->limit + 1 - reading->filled);
    reading->body.resize(reading->filled + wanted);
    // Both pointers are taken before release() empties reading, as argument evaluation order is
    // not fixed; buffer comes after the resize, which may move the bytes.
    auto* buffer = reading->body.data() + reading->filled;
    auto* stream = reading->stream.get();
    g_input_stream_read_async(stream, buffer, wanted, G_PRIORITY_DEFAULT, nullptr, on_read,
                              reading.release());
}

}  // namespace

void read_body(GInputStream* stream, std::size_t limit, std::string_view too_large_text,
               std::function<void(BodyRead)> done) {
    auto reading = std::make_unique<Reading>();
    reading->stream = GRef<GInputStream>::retain(stream);
    reading->limit = limit;
    reading->too_large_text = too_large_text;
    reading->done = std::move(done);
    read_next(std::move(reading));
}

}  // namespace torvanel::platform::gtk
