#include "bridge/fallback_message.h"

#include <string>

#include <gtest/gtest.h>

namespace torvanel::bridge {
namespace {

// The payload's value, however it was read from |message|.
nlohmann::json value_of(const FallbackPayload& payload, std::string_view message) {
    if (auto* text = std::get_if<PayloadText>(&payload)) {
        return nlohmann::json::parse(text->in(message));
    }
    return std::get<nlohmann::json>(payload);
}

TEST(FallbackMessage, ReadsTheObjectForm) {
    const std::string text =
        R"({"cmd":"plugin:opener|open_url","callback":1,"error":4294967295,)"
        R"("options":{"headers":{"Kaveo-Channel-Id":"3"},"customProtocolIpcBlocked":true},)"
        R"("payload":{"url":"https://x.test"},"__KAVEO_INVOKE_KEY__":"key","extra":[1]})";
    auto message = parse_fallback_message(text);
    ASSERT_TRUE(message) << message.error().message;
    EXPECT_EQ(message->cmd, "plugin:opener|open_url");
    EXPECT_EQ(message->callback, 1u);
    EXPECT_EQ(message->error, 4294967295u);
    EXPECT_EQ(value_of(message->payload, text), (nlohmann::json{{"url", "https://x.test"}}));
    EXPECT_EQ(message->headers, (HeaderList{{"Kaveo-Channel-Id", "3"}}));
    EXPECT_TRUE(message->custom_protocol_ipc_blocked);
    EXPECT_EQ(message->invoke_key, "key");
}

TEST(FallbackMessage, OptionsMayBeAbsentAndTheArrayFormIsAccepted) {
    auto without_options =
        parse_fallback_message(R"({"cmd":"c","callback":1,"error":2,"payload":null,)"
                               R"("__KAVEO_INVOKE_KEY__":"k"})");
    ASSERT_TRUE(without_options) << without_options.error().message;
    EXPECT_TRUE(without_options->headers.empty());
    EXPECT_FALSE(without_options->custom_protocol_ipc_blocked);

    const std::string array_text = R"(["c", 1, 2, [1,2], {"headers":{"a":"b"}}, "k"])";
    auto array = parse_fallback_message(array_text);
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_EQ(array->cmd, "c");
    EXPECT_EQ(value_of(array->payload, array_text), nlohmann::json::array({1, 2}));
    EXPECT_EQ(array->headers, (HeaderList{{"a", "b"}}));
    EXPECT_EQ(array->invoke_key, "k");
}

// The bridge's own messages take a short way that only the payload and options go through
// the JSON parser on; these must read exactly as any other message.
struct GoodMessage {
    const char* text;
    const char* cmd;
    std::uint32_t callback;
    const char* payload;  // as JSON
    // Expected to be false when options is absent or null.
    bool blocked;
    const char* key;
};

class FallbackMessageReading : public testing::TestWithParam<GoodMessage> {};

TEST_P(FallbackMessageReading, ReadsEveryFieldAlike) {
    const auto& expected = GetParam();
    auto message = parse_fallback_message(expected.text);
    ASSERT_TRUE(message) << message.error().message;
    EXPECT_EQ(message->cmd, expected.cmd);
    EXPECT_EQ(message->callback, expected.callback);
    EXPECT_EQ(message->error, 7u);
    EXPECT_EQ(value_of(message->payload, expected.text), nlohmann::json::parse(expected.payload));
    EXPECT_EQ(message->custom_protocol_ipc_blocked, expected.blocked);
    EXPECT_EQ(message->invoke_key, expected.key);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FallbackMessageReading,
    testing::Values(
        // As the bridge sends them, with braces, quotes and escapes inside the payload.
        GoodMessage{R"({"cmd":"plugin:opener|open_url","callback":4294967295,"error":7,)"
                    R"("options":{"customProtocolIpcBlocked":true},)"
                    R"("payload":{"url":"https://x.test/\"}{[","n":[1,{"a":"]}"}],"e":{}},)"
                    R"("__KAVEO_INVOKE_KEY__":"k.-:+=^!/*?&<>()[]{}@%$#"})",
                    "plugin:opener|open_url", 4294967295u,
                    R"({"url":"https://x.test/\"}{[","n":[1,{"a":"]}"}],"e":{}})", true,
                    "k.-:+=^!/*?&<>()[]{}@%$#"},
        GoodMessage{" \n{ \"__KAVEO_INVOKE_KEY__\" : \"k\" ,\t\"payload\" : -1.5e3 , "
                    "\"error\" : 7 , \"callback\" : 0 , \"cmd\" : \"c\" }\r\n",
                    "c", 0, "-1.5e3", false, "k"},
        GoodMessage{R"({"cmd":"c","callback":1,"error":7,"payload":"caf\u00e9 \"}\\",)"
                    R"("options":null,"__KAVEO_INVOKE_KEY__":"k"})",
                    "c", 1, R"("caf\u00e9 \"}\\")", false, "k"},
        GoodMessage{R"({"cmd":"c","callback":1,"error":7,"payload":[true,null,[]],)"
                    R"("__KAVEO_INVOKE_KEY__":"k"})",
                    "c", 1, "[true,null,[]]", false, "k"},
        // Escapes and other characters in the fields themselves, and keys spelt with escapes.
        GoodMessage{R"({"c\u006dd":"caf\u00e9","callback":1,"error":7,"payload":{},)"
                    R"("__KAVEO_INVOKE_KEY__":"k\"ey","other":{"x":[1,"}"]}})",
                    "caf\xc3\xa9", 1, "{}", false, "k\"ey"}));

struct BadMessage {
    const char* text;
    // Only the beginning of the error text is compared, which leaves the detail after it free to
    // change.
    const char* message_start;
};

class FallbackMessageFailure : public testing::TestWithParam<BadMessage> {};

TEST_P(FallbackMessageFailure, NamesTheProblem) {
    auto message = parse_fallback_message(GetParam().text);
    // This has to stop the test, because error() may be read only when the result holds no value.
    ASSERT_FALSE(message);
    EXPECT_TRUE(message.error().message.starts_with(GetParam().message_start))
        << message.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FallbackMessageFailure,
    testing::Values(
        BadMessage{R"({"cmd":"c","callback":1,"error":2,"payload":{}})",
                   "missing field `__KAVEO_INVOKE_KEY__`"},
        BadMessage{R"({"callback":1,"error":2,"payload":{},"__KAVEO_INVOKE_KEY__":"k"})",
                   "missing field `cmd`"},
        BadMessage{R"({"cmd":"c","callback":1,"error":2,"__KAVEO_INVOKE_KEY__":"k"})",
                   "missing field `payload`"},
        BadMessage{R"({"cmd":"c","cmd":"d","callback":1,"error":2,"payload":{},)"
                   R"("__KAVEO_INVOKE_KEY__":"k"})",
                   "duplicate field `cmd`"},
        // A repeated key deeper down is the payload's business, not a repeated field.
        BadMessage{R"({"cmd":"c","callback":1,"error":2,"payload":{"cmd":1,"cmd":2},)"
                   R"("__KAVEO_INVOKE_KEY__":"k","options":{},"options":null})",
                   "duplicate field `options`"},
        BadMessage{R"({"cmd":"c","callback":-1,"error":2,"payload":{},"__KAVEO_INVOKE_KEY__":"k"})",
                   "invalid type for field `callback`"},
        BadMessage{R"({"cmd":"c","callback":1,"error":4294967296,"payload":{},)"
                   R"("__KAVEO_INVOKE_KEY__":"k"})",
                   "invalid type for field `error`"},
        BadMessage{
            R"({"cmd":"c","callback":1.5,"error":2,"payload":{},"__KAVEO_INVOKE_KEY__":"k"})",
            "invalid type for field `callback`"},
        BadMessage{R"({"cmd":5,"callback":1,"error":2,"payload":{},"__KAVEO_INVOKE_KEY__":"k"})",
                   "invalid type for field `cmd`"},
        BadMessage{
            R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":{"headers":{"a":1}},)"
            R"("__KAVEO_INVOKE_KEY__":"k"})",
            "invalid type for header `a`"},
        BadMessage{R"(["c", 1, 2, {}, null])", "invalid length 5"},
        BadMessage{R"("text")", "invalid type: string"},
        BadMessage{R"({"cmd":)", "parse error at line 1, column 8"},
        BadMessage{
            R"({"cmd":"c","callback":1,"error":2,"payload":{},"__KAVEO_INVOKE_KEY__":"k"} x)",
            "parse error"},
        BadMessage{R"({"cmd":"c","callback":1,"error":2,"payload":{"a":1,},)"
                   R"("__KAVEO_INVOKE_KEY__":"k"})",
                   "parse error"},
        BadMessage{R"({"cmd":"c","callback":01,"error":2,"payload":{},"__KAVEO_INVOKE_KEY__":"k"})",
                   "parse error"},
        BadMessage{R"({"cmd":"c","callback":1,"error":2,"payload":"\ud800",)"
                   R"("__KAVEO_INVOKE_KEY__":"k"})",
                   "parse error"},
        // A byte order mark may open a JSON text, never a value inside one.
        BadMessage{"{\"cmd\":\"c\",\"callback\":1,\"error\":2,\"payload\":\xEF\xBB\xBF{},"
                   "\"__KAVEO_INVOKE_KEY__\":\"k\"}",
                   "parse error"},
        // Two values where one belongs: the short reading's bounds must not pass them.
        BadMessage{R"({"cmd":"c","callback":1,"error":2,"payload":1 2,"__KAVEO_INVOKE_KEY__":"k"})",
                   "parse error"}));

// The text a page posts is a whole string; a NUL inside must not end it early, or a second
// copy of a field after it would never be seen.
TEST(FallbackMessage, RefusesTextHoldingNul) {
    using namespace std::string_literals;
    // The s suffix makes this a std::string, so adding '\0' below keeps the NUL and what follows
    // it as part of the text.
    const auto valid =
        R"({"cmd":"c","callback":1,"error":2,"payload":{},"__KAVEO_INVOKE_KEY__":"k"})"s;
    // The text is accepted by itself first, so the failures below can come only from what is added
    // to it.
    ASSERT_TRUE(parse_fallback_message(valid));
    // One tail is unfinished JSON and the other holds a second cmd; a parser that stopped at the
    // NUL would accept both texts.
    for (const auto& text : {valid + '\0' + R"({"b":[)", valid + '\0' + R"(,"cmd":"d")"}) {
        auto message = parse_fallback_message(text);
        ASSERT_FALSE(message);
        // The valid part is 74 characters long, so column 75 is the NUL itself: the error must
        // point there, not into the tail.
        EXPECT_TRUE(message.error().message.starts_with("parse error at line 1, column 75:"))
            << message.error().message;
    }
}

}  // namespace
}  // namespace torvanel::bridge
