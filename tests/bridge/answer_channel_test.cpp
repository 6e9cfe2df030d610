#include "bridge/answer_channel.h"

#include <string>

#include <gtest/gtest.h>

namespace torvanel::bridge {
namespace {

// The size includes brackets and quotes, so it must be at least 4, or the unsigned subtraction
// wraps.
std::string json_of_size(std::size_t size) {
    // ["xxx…"] has size - 4 x's.
    return "[\"" + std::string(size - 4, 'x') + "\"]";
}

TEST(AnswerChannel, SmallJsonGoesInline) {
    PendingChannelPayloads pending;
    const auto text = json_of_size(8191);
    EXPECT_EQ(answer_channel_script(5, JsonText{text}, pending),
              "window.__KAVEO_INTERNALS__.runCallback(5, " + text + ")");
    EXPECT_FALSE(pending.take(0));
}

TEST(AnswerChannel, SmallBytesGoInlineAsAnArrayBuffer) {
    PendingChannelPayloads pending;
    EXPECT_EQ(
        answer_channel_script(4294967295u, Bytes{0, 7, 255}, pending),
        "window.__KAVEO_INTERNALS__.runCallback(4294967295, new Uint8Array([0,7,255]).buffer)");
    std::string ones;
    for (int i = 0; i < 1023; ++i) {
        ones += i == 0 ? "1" : ",1";
    }
    EXPECT_EQ(answer_channel_script(1, Bytes(1023, 1), pending),
              "window.__KAVEO_INTERNALS__.runCallback(1, new Uint8Array([" + ones + "]).buffer)");
}

TEST(AnswerChannel, LargeAnswersAreParkedAndFetchedOnce) {
    PendingChannelPayloads pending;
    const auto text = json_of_size(8192);
    auto json_script = answer_channel_script(9, JsonText{text}, pending);
    auto bytes_script = answer_channel_script(10, Bytes(1024, 3), pending);

    // Ids come from one counter: the two parked answers got consecutive ids.
    const std::string prefix =
        "window.__KAVEO_INTERNALS__.invoke('plugin:__KAVEO_CHANNEL__|fetch', null, { headers: { "
        "'Kaveo-Channel-Id': '";
    ASSERT_TRUE(json_script.starts_with(prefix)) << json_script;
    // The first id is read from the script rather than assumed; stoul stops at the closing quote.
    auto json_id = static_cast<std::uint32_t>(std::stoul(json_script.substr(prefix.size())));
    EXPECT_EQ(json_script, prefix + std::to_string(json_id) +
                               "' } }).then((response) => "
                               "window.__KAVEO_INTERNALS__.runCallback(9, response))"
                               ".catch(console.error)");
    EXPECT_EQ(bytes_script, fetch_payload_script(10, json_id + 1));

    auto parked = pending.take(json_id);
    ASSERT_TRUE(parked);
    EXPECT_EQ(std::get<JsonText>(*parked).text, text);
    // Taking a payload removes it, so the same id finds nothing the second time.
    EXPECT_FALSE(pending.take(json_id));
    auto parked_bytes = pending.take(json_id + 1);
    ASSERT_TRUE(parked_bytes);
    EXPECT_EQ(std::get<Bytes>(*parked_bytes), Bytes(1024, 3));
}

}  // namespace
}  // namespace torvanel::bridge
