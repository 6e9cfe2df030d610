/*
 * Checks how a scheme request becomes a decoded call: the command from the URL path, the ids, key
 * and origin from headers, and the body according to its content type. Most tests start from one
 * valid request and alter a single part, so a failure points at that part. Decoding stops at the
 * first problem and returns its fixed text, which makes the order of the checks part of what is
 * tested.
 */
#include "bridge/scheme_request.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace torvanel::bridge {
namespace {

// Decodes successfully as it stands. Its body is empty, which is allowed for JSON, and a test
// counts its five headers, so adding one here changes that count.
platform::SchemeRequest valid_request() {
    return {"POST",
            "ipc://localhost/plugin%3Aopener%7Copen_url",
            {{"Content-Type", "application/json"},
             {"Kaveo-Callback", "1"},
             {"Kaveo-Error", "2"},
             {"Kaveo-Invoke-Key", "key"},
             {"Origin", "https://app.example.com"}},
            {}};
}

// Drops the header under that exact name, then adds the new value at the end of the list; nullopt
// just removes it. Replacing instead of adding keeps a second value of the same name from hiding
// the change.
void set_header(platform::SchemeRequest& request, const std::string& name,
                std::optional<std::string> value) {
    std::erase_if(request.headers, [&](auto& header) { return header.first == name; });
    if (value) {
        request.headers.emplace_back(name, *value);
    }
}

struct FailureCase {
    const char* header;
    std::optional<std::string> value;  // nullopt: header removed
    const char* expected;
};

// Runs once for each row of the table below, on a fresh valid request with one header altered.
class DecodeFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(DecodeFailure, AnswersTheFixedText) {
    auto request = valid_request();
    set_header(request, GetParam().header, GetParam().value);
    auto call = decode_scheme_request(std::move(request));
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error().message, GetParam().expected);
}

// An id can fail in two ways. Bytes outside visible ASCII, such as the DEL in "7\x7F", make it
// "not a string"; readable text that is no unsigned 32-bit number makes it "not numeric".
// 4294967296 is one above the 32-bit maximum, and a lone "+" has no digits. The Origin value
// "null" is what browsers send for an opaque origin, and it is refused because it does not parse
// as a URL.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeFailure,
    testing::Values(
        FailureCase{"Content-Type", "no slash", "unknown content type"},
        FailureCase{"Content-Type", "text/plain", "content type text/plain is not implemented"},
        FailureCase{"Kaveo-Invoke-Key", std::nullopt, "missing Kaveo-Invoke-Key header"},
        FailureCase{"Kaveo-Invoke-Key", "k\x01y", "Kaveo invoke key header value must be a string"},
        FailureCase{"Origin", std::nullopt, "missing Origin header"},
        FailureCase{"Origin", "https://\xC3\xA9.test", "Origin header value must be a string"},
        FailureCase{"Origin", "not a url", "Origin header is not a valid URL"},
        FailureCase{"Origin", "null", "Origin header is not a valid URL"},
        FailureCase{"Kaveo-Callback", std::nullopt, "missing Kaveo-Callback header"},
        FailureCase{"Kaveo-Callback", "7\x7F", "Kaveo callback header value must be a string"},
        FailureCase{"Kaveo-Callback", "-1", "Kaveo callback header value must be a numeric string"},
        FailureCase{"Kaveo-Callback", "4294967296",
                    "Kaveo callback header value must be a numeric string"},
        FailureCase{"Kaveo-Callback", "7a", "Kaveo callback header value must be a numeric string"},
        FailureCase{"Kaveo-Callback", "", "Kaveo callback header value must be a numeric string"},
        FailureCase{"Kaveo-Callback", "+", "Kaveo callback header value must be a numeric string"},
        FailureCase{"Kaveo-Callback", " 7", "Kaveo callback header value must be a numeric string"},
        FailureCase{"Kaveo-Error", std::nullopt, "missing Kaveo-Error header"},
        FailureCase{"Kaveo-Error", "\x80", "Kaveo error header value must be a string"},
        FailureCase{"Kaveo-Error", "1.5", "Kaveo error header value must be a numeric string"}));

TEST(DecodeSchemeRequest, FailsAtTheFirstProblemInOrder) {
    // Carries three faults at once; mending them one by one reveals the order of the checks.
    auto request = valid_request();
    set_header(request, "Content-Type", "text/plain");
    set_header(request, "Kaveo-Error", std::nullopt);
    set_header(request, "Origin", std::nullopt);
    // The invoke key comes before the Origin, the Origin before the ids, the ids before the body.
    EXPECT_EQ(decode_scheme_request(platform::SchemeRequest(request)).error().message,
              "missing Origin header");
    set_header(request, "Origin", "https://app.example.com");
    // Decodes a copy, since the request is needed again for the next step.
    EXPECT_EQ(decode_scheme_request(platform::SchemeRequest(request)).error().message,
              "missing Kaveo-Error header");
    set_header(request, "Kaveo-Error", "2");
    // The content type was broken first but is reported last, because the body is looked at after
    // the headers for key, origin and ids.
    EXPECT_EQ(decode_scheme_request(std::move(request)).error().message,
              "content type text/plain is not implemented");
}

TEST(DecodeSchemeRequest, ReadsAValidCall) {
    auto request = valid_request();
    // One leading plus sign is accepted and gives 7, while the table above shows that a lone "+"
    // is not.
    set_header(request, "Kaveo-Callback", "+7");
    // The largest unsigned 32-bit value, which must still be accepted.
    set_header(request, "Kaveo-Error", "4294967295");
    request.body = {'{', '"', 'a', '"', ':', '1', '}'};
    auto call = decode_scheme_request(std::move(request));
    ASSERT_TRUE(call) << call.error().message;
    EXPECT_EQ(call->cmd, "plugin:opener|open_url");
    EXPECT_EQ(call->callback, 7u);
    EXPECT_EQ(call->error, 4294967295u);
    EXPECT_EQ(call->invoke_key, "key");
    ASSERT_TRUE(call->url);
    // Parsing normalises the origin, which gains the path "/".
    EXPECT_EQ(call->url->href(), "https://app.example.com/");
    EXPECT_EQ(std::get<nlohmann::json>(call->body), (nlohmann::json{{"a", 1}}));
    // The headers already used for the key, ids and origin stay in the call, so a command sees all
    // five.
    EXPECT_EQ(call->headers.size(), 5u);
}

TEST(DecodeSchemeRequest, BodyByContentType) {
    auto json_empty = valid_request();
    // An empty body under a JSON content type counts as an empty object, not as a parse error.
    auto call = decode_scheme_request(std::move(json_empty));
    ASSERT_TRUE(call);
    EXPECT_EQ(std::get<nlohmann::json>(call->body), nlohmann::json::object());

    auto bad_json = valid_request();
    bad_json.body = {'{', 'x'};
    auto failed = decode_scheme_request(std::move(bad_json));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.starts_with("parse error at line 1, column 2"))
        << failed.error().message;

    auto nul = valid_request();
    // The NUL is the third byte, after a complete "{}". The error at column 3 shows that the
    // parser does not stop there and accept the part before it.
    nul.body = {'{', '}', 0, '{', '"', 'b', '"', ':', '['};
    failed = decode_scheme_request(std::move(nul));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.starts_with("parse error at line 1, column 3"))
        << failed.error().message;

    // No Content-Type, or one that is not visible ASCII, means bytes.
    for (std::optional<std::string> type :
         {std::optional<std::string>(), std::optional<std::string>("application/json\x01")}) {
        auto bytes = valid_request();
        // nullopt removes the header; the other value ends in a control character and is treated
        // as if no type had been given, so it does not select JSON.
        set_header(bytes, "Content-Type", type);
        call = decode_scheme_request(std::move(bytes));
        ASSERT_TRUE(call);
        EXPECT_EQ(std::get<Bytes>(call->body), Bytes{});
    }

    auto octets = valid_request();
    set_header(octets, "Content-Type", "application/octet-stream");
    // Holds 255, which is never valid in UTF-8, to show that bytes pass through without being read
    // as text.
    octets.body = {1, 2, 255};
    call = decode_scheme_request(std::move(octets));
    ASSERT_TRUE(call);
    EXPECT_EQ(std::get<Bytes>(call->body), (Bytes{1, 2, 255}));

    // Parameters do not change the type.
    auto charset = valid_request();
    // The type is matched without regard to case, and what follows the semicolon is ignored.
    set_header(charset, "Content-Type", "Application/JSON; charset=utf-8");
    charset.body = {'[', ']'};
    call = decode_scheme_request(std::move(charset));
    ASSERT_TRUE(call);
    EXPECT_EQ(std::get<nlohmann::json>(call->body), nlohmann::json::array());
}

TEST(CommandFromUrl, DecodesPercentEscapesLeniently) {
    EXPECT_EQ(command_from_url("ipc://localhost/plugin%3Aevent%7Clisten"), "plugin:event|listen");
    // The query and fragment are cut off and %2F becomes a slash within the command, giving "a/b".
    EXPECT_EQ(command_from_url("ipc://localhost/a%2Fb?x=1#y"), "a/b");
    // "%zz" has no hex digits and "%4" has only one, so both stay as written instead of failing
    // the call.
    EXPECT_EQ(command_from_url("ipc://localhost/100%zz%4"), "100%zz%4");
    // %FF decodes to a byte that is not valid UTF-8 and is replaced by U+FFFD, the bytes EF BF BD.
    // The expected literal is split because the "b" of "byte" is a hex digit and would otherwise
    // be read as part of the \xBD escape.
    EXPECT_EQ(command_from_url("ipc://localhost/bad%FFbyte"),
              "bad\xEF\xBF\xBD"
              "byte");
    // With nothing after the host, with or without the slash, the command is empty and not an
    // error.
    EXPECT_EQ(command_from_url("ipc://localhost/"), "");
    EXPECT_EQ(command_from_url("ipc://localhost"), "");
}

}  // namespace
}  // namespace torvanel::bridge
