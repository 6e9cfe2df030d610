/*
 * Drives read_body over GIO streams and checks its outcomes: the bytes as a vector, a 413 refusal
 * past the limit, or a 400 refusal when a read fails. read_all makes the asynchronous call
 * blocking by running the default GLib main context until the callback has stored its result.
 */
#include "platform/gtk/body_reader.h"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace torvanel::platform::gtk {
namespace {

BodyRead read_all(GInputStream* stream, std::size_t limit) {
    std::optional<BodyRead> read;
    // The callback writes to a local by reference, so this function must not return before it has
    // run.
    read_body(stream, limit, "too large", [&](BodyRead r) { read = std::move(r); });
    EXPECT_FALSE(read) << "answered before the loop ran";
    while (!read) {
        // TRUE blocks until some source is ready, so the loop waits without spinning.
        g_main_context_iteration(nullptr, TRUE);
    }
    return std::move(*read);
}

std::string text_of(const SchemeResponse& response) {
    return {response.body.begin(), response.body.end()};
}

TEST(BodyReader, ReadsUpToTheLimitAndRefusesOneByteMore) {
    const std::string body(300 * 1024, 'x');  // more than one chunk
    // The limit is inclusive: 307200 bytes pass a limit of 307200 and are refused at 307199.
    for (auto [limit, fits] : {std::pair{body.size(), true}, std::pair{body.size() - 1, false}}) {
        // With no destroy function the stream only borrows the bytes, so body must outlive it.
        auto* stream = g_memory_input_stream_new_from_data(
            body.data(), static_cast<gssize>(body.size()), nullptr);
        auto read = read_all(stream, limit);
        g_object_unref(stream);
        if (fits) {
            ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read));
            EXPECT_EQ(std::get<std::vector<std::uint8_t>>(read).size(), body.size());
        } else {
            ASSERT_TRUE(std::holds_alternative<SchemeResponse>(read));
            const auto& refusal = std::get<SchemeResponse>(read);
            EXPECT_EQ(refusal.status, 413);
            EXPECT_EQ(text_of(refusal), "too large");
        }
    }
}

TEST(BodyReader, AFailedReadIsABadRequestWithItsReasonNotAShorterBody) {
    // Reading a folder fails at the first read, as a stream cut off by its sender would.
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

TEST(BodyReader, AnEmptyBodyIsEmpty) {
    auto* stream = g_memory_input_stream_new();
    auto read = read_all(stream, 1024);
    g_object_unref(stream);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read));
    EXPECT_TRUE(std::get<std::vector<std::uint8_t>>(read).empty());
}

}  // namespace
}  // namespace torvanel::platform::gtk
