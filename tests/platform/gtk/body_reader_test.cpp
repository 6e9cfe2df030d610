#include "platform/gtk/body_reader.h"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace torvanel::platform::gtk {
namespace {

void start_reading(GInputStream* stream, std::size_t limit, std::optional<BodyRead>& read) {
    read_body_now_or_later(stream, limit, "too large", [&](BodyRead r) { read = std::move(r); });
}

BodyRead read_all(GInputStream* stream, std::size_t limit) {
    std::optional<BodyRead> read;
    start_reading(stream, limit, read);
    while (!read) {
        g_main_context_iteration(nullptr, TRUE);
    }
    return std::move(*read);
}

std::string text_of(const SchemeResponse& response) {
    return {response.body.begin(), response.body.end()};
}

std::string body_of(const BodyRead& read) {
    const auto& bytes = std::get<std::vector<std::uint8_t>>(read);
    return {bytes.begin(), bytes.end()};
}

// A stream of |body| that can be polled (memory), or one that cannot (a file).
GInputStream* stream_of(const std::string& body, bool pollable) {
    if (pollable) {
        return g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()),
                                                   nullptr);
    }
    FILE* file = tmpfile();
    fwrite(body.data(), 1, body.size(), file);
    fflush(file);
    const int fd = dup(fileno(file));
    fclose(file);
    lseek(fd, 0, SEEK_SET);
    return g_unix_input_stream_new(fd, TRUE);
}

TEST(BodyReader, ReadsUpToTheLimitAndRefusesOneByteMore) {
    // More than one turn of the loop reads, so the rest comes on later turns.
    const std::string body(5 << 20, 'x');
    for (bool pollable : {true, false}) {
        for (auto [limit, fits] :
             {std::pair{body.size(), true}, std::pair{body.size() - 1, false}}) {
            auto* stream = stream_of(body, pollable);
            auto read = read_all(stream, limit);
            g_object_unref(stream);
            if (fits) {
                ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read));
                EXPECT_EQ(body_of(read), body);
            } else {
                ASSERT_TRUE(std::holds_alternative<SchemeResponse>(read));
                const auto& refusal = std::get<SchemeResponse>(read);
                EXPECT_EQ(refusal.status, 413);
                EXPECT_EQ(text_of(refusal), "too large");
            }
        }
    }
}

TEST(BodyReader, ASmallBodyInMemoryIsReadAtOnceAndALargeOneOverSeveralTurns) {
    // A call's body should cost no trip round the main loop; a large one must not hold it.
    for (auto [size, at_once] : {std::pair{std::size_t{40}, true}, std::pair{std::size_t{0}, true},
                                 std::pair{std::size_t{9} << 20, false}}) {
        const std::string body(size, 'y');
        auto* stream = g_memory_input_stream_new_from_data(
            body.data(), static_cast<gssize>(body.size()), nullptr);
        std::optional<BodyRead> read;
        start_reading(stream, 64 << 20, read);
        EXPECT_EQ(read.has_value(), at_once) << size;
        while (!read) {
            g_main_context_iteration(nullptr, TRUE);
        }
        g_object_unref(stream);
        EXPECT_EQ(body_of(*read), body);
    }
}

TEST(BodyReader, ALimitNoStorageCanBeMadeForStillReadsTheBodyWhole) {
    // A large body is given room for the whole limit at once; where that room cannot be had,
    // it grows as it comes.
    const std::string body(3 << 20, 'z');
    auto* stream = g_memory_input_stream_new_from_data(body.data(),
                                                       static_cast<gssize>(body.size()), nullptr);
    auto read = read_all(stream, std::vector<std::uint8_t>().max_size());
    g_object_unref(stream);
    EXPECT_EQ(body_of(read), body);
}

TEST(BodyReader, WaitsForABodyThatArrivesLater) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    auto* stream = g_unix_input_stream_new(ends[0], TRUE);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    std::optional<BodyRead> read;
    start_reading(stream, 1024, read);
    for (int i = 0; i < 5; ++i) {
        g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_FALSE(read) << "finished before the sender closed the body";
    ASSERT_EQ(write(ends[1], "def", 3), 3);
    close(ends[1]);
    while (!read) {
        g_main_context_iteration(nullptr, TRUE);
    }
    g_object_unref(stream);
    EXPECT_EQ(body_of(*read), "abcdef");
}

TEST(BodyReader, AFailedReadIsABadRequestWithItsReasonNotAShorterBody) {
    // Reading a folder fails at the first read, as a stream cut off by its sender would; it is
    // not a stream that can be polled, so this also takes the path of GIO's asynchronous reads.
    const int folder = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // TRUE hands the descriptor to the stream, which closes it; closing it here too would be a
    // double close.
    auto* stream = g_unix_input_stream_new(folder, TRUE);
    auto read = read_all(stream, 1024);
    g_object_unref(stream);
    ASSERT_TRUE(std::holds_alternative<SchemeResponse>(read));
    const auto& refusal = std::get<SchemeResponse>(read);
    EXPECT_EQ(refusal.status, 400);
    EXPECT_NE(text_of(refusal).find("Is a directory"), std::string::npos) << text_of(refusal);
    const HeaderList readable_by_all{{"Content-Type", "text/plain"},
                                     {"Access-Control-Allow-Origin", "*"}};
    EXPECT_EQ(refusal.headers, readable_by_all);
}

}  // namespace
}  // namespace torvanel::platform::gtk
