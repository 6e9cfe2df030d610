/*
 * Checks how WebView2's forms are turned into the shell's own and back: pseudo-host URLs to custom
 * schemes, options to browser arguments, COM requests and messages to plain records, answers to
 * COM responses, and status codes to text. No browser runs here. The COM objects are fakes made
 * with new, and the tests give their reference back with Release by hand. The tests share no
 * state, so they can run in any order.
 */
#include "platform/win32/webview2_translate.h"

#include <gtest/gtest.h>

#include "webview2_fakes.h"

namespace torvanel::platform::win32 {
namespace {

TEST(SchemeTarget, PseudoHostsReachTheirSchemeInItsOwnForm) {
    const std::vector<std::string> schemes{"ipc", "kaveo"};
    struct Case {
        const char* url;
        // Holds the scheme and the rewritten URL. nullopt marks a URL that must give no target: a
        // scheme not in the list, a longer label such as kaveox, the name found only in the path,
        // or a protocol other than http and https.
        std::optional<std::pair<const char*, const char*>> target;
    };
    const Case cases[] = {
        {"http://kaveo.localhost/", {{"kaveo", "kaveo://localhost/"}}},
        {"http://kaveo.localhost/a/b.js?x=1#y", {{"kaveo", "kaveo://localhost/a/b.js?x=1#y"}}},
        {"https://kaveo.localhost/", {{"kaveo", "kaveo://localhost/"}}},
        {"http://ipc.localhost/plugin%3Aopener%7Copen_url",
         {{"ipc", "ipc://localhost/plugin%3Aopener%7Copen_url"}}},
        {"HTTP://IPC.localhost/x", {{"ipc", "ipc://localhost/x"}}},
        // The filter "http://kaveo.*" also catches other hosts that begin with the name.
        {"http://kaveo.example/", {{"kaveo", "kaveo://example/"}}},
        {"http://asset.localhost/", std::nullopt},
        {"http://kaveox.localhost/", std::nullopt},
        {"http://localhost/kaveo.localhost", std::nullopt},
        {"kaveo://localhost/", std::nullopt},
        {"ftp://kaveo.localhost/", std::nullopt},
    };
    for (const auto& c : cases) {
        auto target = scheme_target(c.url, schemes);
        // An ASSERT, since a mismatch would make the lines below read an empty optional.
        ASSERT_EQ(target.has_value(), c.target.has_value()) << c.url;
        if (target) {
            EXPECT_EQ(target->scheme, c.target->first) << c.url;
            EXPECT_EQ(target->url, c.target->second) << c.url;
        }
    }
}

// The flag picks https over http. The star stands for the rest of the host and the path together,
// so one filter covers a whole scheme.
TEST(ResourceFilter, CatchesEveryHostThatBeginsWithTheScheme) {
    EXPECT_EQ(resource_filter("kaveo", false), L"http://kaveo.*");
    EXPECT_EQ(resource_filter("ipc", true), L"https://ipc.*");
}

TEST(BrowserArguments, DefaultsAndProxy) {
    WebViewOptions options;
    // Compared as exact text, so the order of the switches and the single space between them
    // matter. That space is at the end of the first literal, because adjacent literals are joined
    // with nothing between them.
    const std::string defaults =
        "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
        "--autoplay-policy=no-user-gesture-required";
    EXPECT_EQ(browser_arguments(options), defaults);
    options.proxy_url = "http://proxy.test:3128";
    EXPECT_EQ(browser_arguments(options), defaults + " --proxy-server=http://proxy.test:3128");
    // The slash at the end is dropped; the proxy before had none and is passed on as it stands.
    options.proxy_url = "socks5://127.0.0.1:1080/";
    EXPECT_EQ(browser_arguments(options), defaults + " --proxy-server=socks5://127.0.0.1:1080");
}

TEST(ReadRequest, TakesMethodUrlHeadersAndBody) {
    // The long body makes a reader that stops after a first small piece show up as a wrong size.
    auto* request = new fakes::Request(
        L"POST", L"http://ipc.localhost/plugin%3Aopener%7Copen_url",
        {{L"Content-Type", L"application/json"}, {L"Kaveo-Invoke-Key", L"k\u00e9y"}},
        std::string(40000, 'x'));
    auto record = read_request(*request);
    // Released before the record is checked: the record must hold its own copies and not point
    // into the request.
    request->Release();
    ASSERT_TRUE(record) << record.error().message;
    EXPECT_EQ(record->method, "POST");
    EXPECT_EQ(record->url, "http://ipc.localhost/plugin%3Aopener%7Copen_url");
    // Header order is kept and text becomes UTF-8: the single UTF-16 unit 00E9 turns into the two
    // bytes C3 A9. The y can follow directly because it is not a hex digit, which ends the escape.
    EXPECT_EQ(record->headers, (HeaderList{{"Content-Type", "application/json"},
                                           {"Kaveo-Invoke-Key", "k\xC3\xA9y"}}));
    EXPECT_EQ(record->body.size(), 40000u);

    // nullopt is a request with no body at all, as a GET has. That must read as an empty body and
    // not as an error.
    auto* bare = new fakes::Request(L"GET", L"http://kaveo.localhost/", {}, std::nullopt);
    auto empty = read_request(*bare);
    bare->Release();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->headers.empty());
    EXPECT_TRUE(empty->body.empty());
}

TEST(MakeResponse, GivesStatusReasonHeadersAndBody) {
    auto* environment = new fakes::Environment;
    SchemeResponse answer{
        200, {{"Content-Type", "text/html"}, {"Kaveo-Response", "ok"}}, {'<', 'p', '>'}};
    auto made = make_response(*environment, answer);
    ASSERT_TRUE(made) << made.error().message;
    SchemeResponse refusal{500, {{"Content-Type", "text/plain"}}, {}};
    // The response returned here is dropped at once; the checks below use what the environment
    // recorded.
    ASSERT_TRUE(make_response(*environment, refusal));
    ASSERT_EQ(environment->made_responses.size(), 2u);
    EXPECT_EQ(environment->made_responses[0].status, 200);
    // The answer gives only a status, so the reason text has to be derived from it.
    EXPECT_EQ(environment->made_responses[0].reason, L"OK");
    // CRLF stands between headers, with none after the last.
    EXPECT_EQ(environment->made_responses[0].headers,
              L"Content-Type: text/html\r\nKaveo-Response: ok");
    EXPECT_EQ(environment->made_responses[0].body, "<p>");
    EXPECT_EQ(environment->made_responses[1].reason, L"Internal Server Error");
    EXPECT_EQ(environment->made_responses[1].body, "");
    // Lets the response go while the environment that made it still exists.
    made->reset();
    environment->Release();
}

TEST(ReadPageMessage, StringsWithTheirSourceObjectsDropped) {
    auto* text = new fakes::WebMessage(L"{\"cmd\":1}", L"https://app.torvanel.com/home");
    auto message = read_page_message(*text);
    text->Release();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "{\"cmd\":1}");
    EXPECT_EQ(message->source_url, "https://app.torvanel.com/home");

    // No string here stands for a page that posted an object. The result is empty, so the caller
    // has no text to handle.
    auto* object = new fakes::WebMessage(std::nullopt, L"https://app.torvanel.com/");
    EXPECT_FALSE(read_page_message(*object));
    object->Release();
}

// Each status is checked for its side, network or not, and for its text. Certificate faults count
// as network failures; a cancelled load does not, since a new navigation can cancel the one before
// it.
TEST(WebErrors, OnlyTheNetworksFaultsShowTheStandByPage) {
    struct Case {
        COREWEBVIEW2_WEB_ERROR_STATUS status;
        bool network;
        const char* text;
    };
    const Case cases[] = {
        {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, true,
         "the host name could not be resolved"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, true, "could not connect to the server"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, true, "the connection was reset"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, true, "the connection timed out"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, true, "the network is disconnected"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, true,
         "the TLS certificate is not trusted"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, true,
         "the TLS certificate has expired"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, false, "the load was cancelled"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, false,
         "the server asks for credentials"},
        {COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, false, "a redirect failed"},
        // HTTP error statuses come as "unknown": the server shows its own page.
        {COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, false, "the load failed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_network_failure(c.status), c.network) << c.text;
        EXPECT_EQ(describe_web_error(c.status), c.text);
    }
}

TEST(ProcessFailures, OnlyTheProcessesThatRunThePagesEndThem) {
    EXPECT_EQ(page_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED),
              "the render process exited");
    EXPECT_EQ(page_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE),
              "the render process stopped responding");
    EXPECT_EQ(page_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED),
              "the browser process exited");
    // An empty text means the pages go on, so a caller can test for it. These processes serve a
    // frame or a helper task, and the main page outlives them.
    for (auto kind : {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
                      COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
                      COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED}) {
        EXPECT_EQ(page_process_failure(kind), "") << kind;
    }
}

TEST(ReasonPhrase, KnownCodesAndNone) {
    EXPECT_EQ(reason_phrase(400), "Bad Request");
    EXPECT_EQ(reason_phrase(405), "Method Not Allowed");
    // A code without a known phrase gives an empty text, not a made-up one.
    EXPECT_EQ(reason_phrase(299), "");
}

}  // namespace
}  // namespace torvanel::platform::win32
