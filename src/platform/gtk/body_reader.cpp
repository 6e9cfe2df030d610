#include "platform/gtk/body_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <exception>
#include <string>
#include <utility>

#include "platform/gtk/gobject_ref.h"

namespace torvanel::platform::gtk {
namespace {

constexpr std::size_t read_chunk = 64 * 1024;
// What one turn of the main loop reads at most, so a large body cannot hold the loop: from
// the engine's memory, a millisecond or so. Smaller turns cost large calls a trip round the
// loop per turn (a 16 MiB call took 64 in 256 KiB turns).
constexpr std::size_t read_per_turn = 4 * 1024 * 1024;
// A body past the size of a large page gets storage for the whole limit at once, in large
// pages: address space costs nothing until it is written, where doubling copied the body over
// and over into fresh small pages, whose faults were most of the time a large read took.
constexpr std::size_t reserve_the_limit_past = 2 * 1024 * 1024;

struct Reading {
    GRef<GInputStream> stream;
    std::size_t limit = 0;
    std::string too_large_text;
    std::function<void(BodyRead)> done;
    std::vector<std::uint8_t> body;
    // Where a stream that cannot be polled reads to, between the read and its completion.
    std::unique_ptr<std::array<std::uint8_t, read_chunk>> pending;
};

SchemeResponse text_answer(std::uint16_t status, std::string_view text) {
    // Readable by the page that sent the request, whatever its origin: it says why it failed.
    return {status,
            {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
            {text.begin(), text.end()}};
}

void reserve_the_limit(std::vector<std::uint8_t>& body, std::size_t limit) {
    try {
        body.reserve(limit + 1);
    } catch (const std::exception&) {
        // Too large a limit (length_error), or address space committed up front (bad_alloc):
        // the body grows as it comes instead.
        return;
    }
#ifdef MADV_HUGEPAGE
    // Only a hint: without large pages the body is written into small ones as before.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(body.data()) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(body.data()) + body.capacity()) & ~(page - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
}

// At most one byte past the limit is ever asked for.
std::size_t wanted_by(const Reading& reading) {
    return std::min(read_chunk, reading.limit + 1 - reading.body.size());
}

enum class Step { more, finished };

// Takes |n| bytes of |data| (a read's result); finishes the reading at the end, past the limit
// or on a failure, which |error| then holds.
Step take(Reading& reading, gssize n, const std::uint8_t* data, GError* error) {
    if (n < 0) {
        auto answer = text_answer(400, error->message);
        g_error_free(error);
        reading.done(std::move(answer));
        return Step::finished;
    }
    if (n == 0) {
        reading.done(std::move(reading.body));
        return Step::finished;
    }
    const auto size = reading.body.size() + static_cast<std::size_t>(n);
    if (size > reading.body.capacity() && size > reserve_the_limit_past) {
        reserve_the_limit(reading.body, reading.limit);
    }
    reading.body.insert(reading.body.end(), data, data + n);
    if (reading.body.size() > reading.limit) {
        reading.done(text_answer(413, reading.too_large_text));
        return Step::finished;
    }
    return Step::more;
}

// Pollable streams: read what is there, then wait on the stream's own source for more.
gboolean read_pollable(GObject* stream, gpointer data);

void continue_when_readable(std::unique_ptr<Reading> reading) {
    auto* source = g_pollable_input_stream_create_source(
        G_POLLABLE_INPUT_STREAM(reading->stream.get()), nullptr);
    g_source_set_callback(source, G_SOURCE_FUNC(read_pollable), reading.release(),
                          [](gpointer data) { delete static_cast<Reading*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

// Returns whether |reading| still needs the stream.
bool read_available(Reading& reading) {
    std::array<std::uint8_t, read_chunk> chunk;
    auto* stream = G_POLLABLE_INPUT_STREAM(reading.stream.get());
    for (std::size_t turn = 0; turn < read_per_turn;) {
        GError* error = nullptr;
        const gssize n = g_pollable_input_stream_read_nonblocking(
            stream, chunk.data(), wanted_by(reading), nullptr, &error);
        if (n < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
            g_error_free(error);
            return true;
        }
        if (take(reading, n, chunk.data(), error) == Step::finished) {
            return false;
        }
        turn += static_cast<std::size_t>(n);
    }
    return true;
}

gboolean read_pollable(GObject*, gpointer data) {
    return read_available(*static_cast<Reading*>(data)) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Other streams: one read at a time through GIO's asynchronous reads.
void read_async_next(std::unique_ptr<Reading> reading);

void on_async_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (take(*reading, n, reading->pending->data(), error) == Step::more) {
        read_async_next(std::move(reading));
    }
}

void read_async_next(std::unique_ptr<Reading> reading) {
    if (!reading->pending) {
        reading->pending = std::make_unique<std::array<std::uint8_t, read_chunk>>();
    }
    auto* buffer = reading->pending->data();
    const auto wanted = wanted_by(*reading);
    auto* stream = reading->stream.get();
    g_input_stream_read_async(stream, buffer, wanted, G_PRIORITY_DEFAULT, nullptr, on_async_read,
                              reading.release());
}

}  // namespace

void read_body_now_or_later(GInputStream* stream, std::size_t limit,
                            std::string_view too_large_text, std::function<void(BodyRead)> done) {
    auto reading = std::make_unique<Reading>();
    reading->stream = GRef<GInputStream>::retain(stream);
    reading->limit = limit;
    reading->too_large_text = too_large_text;
    reading->done = std::move(done);
    if (G_IS_POLLABLE_INPUT_STREAM(stream) &&
        g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
        if (read_available(*reading)) {
            continue_when_readable(std::move(reading));
        }
        return;
    }
    read_async_next(std::move(reading));
}

}  // namespace torvanel::platform::gtk
