/*
 * Drives one InvokeTransport through its two entries and checks the exact answers. A scheme
 * request is answered through a responder with status, headers and body, while a page message is
 * answered by a script evaluated in the web view. The fixture joins the transport to a recording
 * web view, an echoing plugin, the channel plugin and a table of grants for one remote page. The
 * transport and the channel plugin share one store of pending payloads, so an answer too large to
 * send inline on the message path can be parked there and fetched by a later scheme request.
 */
#include "bridge/invoke_transport.h"

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/channel_plugin.h"

namespace torvanel::bridge {
namespace {

// Long enough that a wrong key can match it in length and differ in the last character alone,
// which the wrong-key test uses.
constexpr std::string_view key = "rightKey-0123456789";

// Records evaluated scripts in order instead of running them, so tests compare the exact text a
// page would receive. The web view and its window share one label, which is the label the grants
// and the lookup expect.
class FakeWebView final : public platform::WebView {
public:
    const std::string& label() const override { return m_label; }
    const std::string& window_label() const override { return m_label; }
    void evaluate_script(std::string script) override { scripts.push_back(std::move(script)); }
    void navigate(std::string_view) override {}
    void reload() override {}

    std::vector<std::string> scripts;

private:
    std::string m_label = "main";
};

// Answers "json" with the payload, "bytes" with the body's bytes, "unwritable" with an error
// value that cannot be serialised.
class EchoPlugin final : public Plugin {
public:
    // Matched against the part of a command between "plugin:" and the first "|", so
    // "plugin:echo|json" arrives here as the command "json".
    std::string_view name() const override { return "echo"; }
    CommandHandling handle_command(std::string_view command, const PageCall& call,
                                   PageCallResponder& respond) override {
        if (command == "json") {
            // The payload is parsed and dumped again, so the answer is nlohmann's compact text and
            // not the bytes as sent. The tests therefore send payloads that are already compact.
            // std::get throws if the body was decoded as bytes, so callers keep a JSON content
            // type.
            respond(PageCallOutcome::success_json(std::get<nlohmann::json>(call.body).dump()));
        } else if (command == "bytes") {
            const auto& payload = std::get<nlohmann::json>(call.body);
            // A payload of {"size":3} gives the bytes 9, 9, 9. A payload without "size" makes at()
            // throw.
            respond(
                PageCallOutcome::success_bytes(Bytes(payload.at("size").get<std::size_t>(), 9)));
        } else if (command == "later") {
            // Keeps a copy of the responder and returns Handled with no answer given yet. This
            // lets a test answer after handle_command has returned, and from another thread.
            later = respond;
        } else if (command == "unwritable") {
            // The lone byte 0xFF is not valid UTF-8, so the failure surfaces when the transport
            // turns the error value into JSON text, not here.
            respond(PageCallOutcome::failure(nlohmann::json("\xFF")));
        } else {
            // The responder stays uncalled here; the transport itself answers with "Command ...
            // not found".
            return CommandHandling::UnknownCommand;
        }
        return CommandHandling::Handled;
    }

    PageCallResponder later;  // the answer of "later", for the test to give
};

// The app page's origin where the program is built for, and the other system's form of it.
std::string app_origin() {
    // The helper below makes the same test with the two results swapped, so the two origins differ
    // on whichever system the tests are built for.
    return target_page_platform().scheme_form == LocalSchemeForm::HttpPseudoHost
               ? "http://kaveo.localhost"
               : "kaveo://localhost";
}
std::string foreign_app_origin() {
    return target_page_platform().scheme_form == LocalSchemeForm::HttpPseudoHost
               ? "kaveo://localhost"
               : "http://kaveo.localhost";
}

GrantTables remote_grants(std::initializer_list<const char*> commands) {
    GrantTables tables;
    for (auto command : commands) {
        tables.allowed[command] = {{GrantPages{false, {"https://app.test/*"}}, {"main"}, {}}};
    }
    return tables;
}

// The echo plugin must stay first, because a test casts element 0 to EchoPlugin to reach its
// stored responder. The vector is filled by push_back since an initializer list cannot give up
// unique_ptr elements.
std::vector<std::unique_ptr<Plugin>> make_plugins(std::shared_ptr<PendingChannelPayloads> pending) {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<EchoPlugin>());
    // Must receive the same store as the transport, or an answer parked by one could not be
    // fetched through the other.
    plugins.push_back(make_channel_plugin(std::move(pending)));
    return plugins;
}

// Holds a complete transport with its collaborators. A test sends through post, send or
// post_message, then looks at the returned response or at m_view.scripts.
class TransportTest : public testing::Test {
protected:
    TransportTest() {
        // Looking the view up by label on demand lets a test make it vanish between calls by
        // clearing m_view_alive, while the m_view object itself stays valid.
        m_transport.set_webview_lookup([this](std::string_view label) {
            return m_view_alive && label == "main" ? &m_view : nullptr;
        });
    }

    // Sends a POST to the "ipc" scheme; the answer, if any.
    std::optional<platform::SchemeResponse> post(std::string_view cmd_url_part,
                                                 platform::HeaderList extra = {},
                                                 std::string origin = "https://app.test",
                                                 std::string body = "") {
        // A complete call that passes decoding and the key check, so a test states just what
        // differs. The ids 11 and 12 are unlike the 21 and 22 of message(), which keeps the two
        // paths apart.
        platform::SchemeRequest request{"POST",
                                        "ipc://localhost/" + std::string(cmd_url_part),
                                        {{"Content-Type", "application/json"},
                                         {"Kaveo-Callback", "11"},
                                         {"Kaveo-Error", "12"},
                                         {"Kaveo-Invoke-Key", std::string(key)},
                                         {"Origin", std::move(origin)}},
                                        {body.begin(), body.end()}};
        // An extra header replaces the default of the same name instead of joining it. For example
        // {"Kaveo-Callback", "-1"} leaves one callback header, with the value -1. Names are
        // compared with exact case.
        for (auto& [name, value] : extra) {
            std::erase_if(request.headers, [&](auto& header) { return header.first == name; });
            request.headers.emplace_back(name, value);
        }
        return send(std::move(request));
    }

    // Returns nullopt when the transport never calls the responder. The responder writes to locals
    // of this function, so the answer has to come before handle_scheme_request returns; a command
    // that answers later belongs on the message path.
    std::optional<platform::SchemeResponse> send(platform::SchemeRequest request) {
        std::optional<platform::SchemeResponse> answer;
        int answers = 0;
        m_transport.handle_scheme_request(
            m_view, std::move(request), platform::SchemeResponder([&](platform::SchemeResponse r) {
                ++answers;
                answer = std::move(r);
            }));
        // Zero answers are allowed because a call with a wrong key gets none, but a second answer
        // to one request is an error.
        EXPECT_LE(answers, 1);
        return answer;
    }

    void post_message(const std::string& text, std::string source = "https://app.test/page") {
        m_transport.handle_page_message(m_view, {text, std::move(source)});
    }

    // Payload and options are pasted in as raw JSON, so "5" is the number 5 and malformed text
    // would break the whole message. The command and the key go between quotes unescaped and must
    // not hold characters that need escaping.
    static std::string message(std::string_view cmd, std::string_view payload = "{}",
                               std::string_view options = "{}", std::string_view invoke_key = key) {
        return R"({"cmd":")" + std::string(cmd) + R"(","callback":21,"error":22,"payload":)" +
               std::string(payload) + R"(,"options":)" + std::string(options) +
               R"(,"__KAVEO_INVOKE_KEY__":")" + std::string(invoke_key) + R"("})";
    }

    // Some granted names lead to no plugin or no command. Without those grants the access check
    // would refuse them first, and the routing errors could not be observed.
    GrantTables m_grants = remote_grants(
        {"plugin:echo|json", "plugin:echo|bytes", "plugin:echo|unwritable", "plugin:echo|missing",
         "plugin:nosuch|x", "plugin:echo|json|more", "plugin:echo", "plugin:echo|later"});
    // Members are initialised in declaration order: the store has to exist before the plugins that
    // share it, and both before the transport that is built from them.
    std::shared_ptr<PendingChannelPayloads> m_pending = std::make_shared<PendingChannelPayloads>();
    std::vector<std::unique_ptr<Plugin>> m_plugins = make_plugins(m_pending);
    // A vector of unique_ptr cannot be copied, so the fixture stays the owner of the plugins and
    // m_plugins must live as long as the transport uses them.
    InvokeTransport m_transport{InvokeTransport::Inputs{
        .invoke_key = std::string(key),
        .plugins = m_plugins,
        .grants = m_grants,
        .local_schemes = {"ipc", "kaveo"},
        .pending_payloads = m_pending,
    }};
    FakeWebView m_view;
    // Cleared to act out a closed web view: the lookup then yields null.
    bool m_view_alive = true;
};

std::string body_text(const platform::SchemeResponse& response) {
    return {response.body.begin(), response.body.end()};
}

const platform::HeaderList access_control{{"Access-Control-Allow-Origin", "*"},
                                          {"Access-Control-Expose-Headers", "Kaveo-Response"}};

// The lists are compared in order, so the shared headers are expected after the ones particular to
// an answer.
platform::HeaderList with_access_control(platform::HeaderList headers) {
    headers.insert(headers.end(), access_control.begin(), access_control.end());
    return headers;
}

// A refused call is still HTTP status 200; the page tells it from a success by "Kaveo-Response:
// error", and the body is the message as a JSON string, quotes included. ASSERT_TRUE leaves just
// this helper, so the calling test goes on with its next check.
void expect_refusal(const std::optional<platform::SchemeResponse>& response,
                    std::string_view text) {
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(body_text(*response), nlohmann::json(text).dump());
    EXPECT_EQ(response->headers, with_access_control({{"Content-Type", "application/json"},
                                                      {"Kaveo-Response", "error"}}));
}

// Both requests carry no headers at all, so these answers depend neither on an invoke key nor on
// an origin.
TEST_F(TransportTest, AnswersOptionsAndRefusesOtherMethods) {
    auto options = send({"OPTIONS", "ipc://localhost/x", {}, {}});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->status, 200);
    EXPECT_TRUE(options->body.empty());
    EXPECT_EQ(options->headers, with_access_control({{"Access-Control-Allow-Headers", "*"}}));

    auto get = send({"GET", "ipc://localhost/x", {}, {}});
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    EXPECT_EQ(body_text(*get), "only POST and OPTIONS are allowed");
    EXPECT_EQ(get->headers, with_access_control({{"Content-Type", "text/plain"}}));
}

// Failures before a command is dispatched use status 500 and plain text, unlike refusals, which
// are 200 with a JSON string.
TEST_F(TransportTest, DecodingFailuresAndAGoneWebViewAreTextAnswers) {
    auto undecodable = post("x", {{"Kaveo-Callback", "-1"}});
    ASSERT_TRUE(undecodable);
    EXPECT_EQ(undecodable->status, 500);
    EXPECT_EQ(body_text(*undecodable), "Kaveo callback header value must be a numeric string");
    EXPECT_EQ(undecodable->headers, with_access_control({{"Content-Type", "text/plain"}}));

    // The command "x" has no grant, yet the answer speaks of the web view and not of the ACL, so
    // the lookup comes before the access check.
    m_view_alive = false;
    auto gone = post("x");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 500);
    EXPECT_EQ(body_text(*gone), "failed to acquire webview reference");
}

TEST_F(TransportTest, RemotePagesGetNothingUngranted) {
    // %3A and %7C are the escaped ":" and "|". No plugin "opener" is registered, and the answer
    // still is the ACL's, so access is decided before the plugin is looked for.
    expect_refusal(post("plugin%3Aopener%7Copen_url"),
                   "Command plugin:opener|open_url not allowed by ACL");
    expect_refusal(post("bare_command"), "Command bare_command not allowed by ACL");
    // The other system's app address is just another remote page here.
    expect_refusal(post("bare_command", {}, foreign_app_origin()),
                   "Command bare_command not allowed by ACL");
    // A grant for one page does not reach another.
    expect_refusal(post("plugin%3Aecho%7Cjson", {}, "https://elsewhere.test"),
                   "Command plugin:echo|json not allowed by ACL");
}

// A local page passes the access check for a bare command and fails only because no such command
// exists. For a plugin command it needs a grant like other pages, and the grants here name remote
// pages.
TEST_F(TransportTest, LocalPagesReachBareCommandsButNoPluginCommand) {
    expect_refusal(post("bare_command", {}, app_origin()), "Command bare_command not found");
    expect_refusal(post("plugin%3Aecho%7Cjson", {}, app_origin()),
                   "Command plugin:echo|json not allowed by ACL");
}

TEST_F(TransportTest, RoutesGrantedCommandsToTheirPlugin) {
    // The grant for "plugin:nosuch|x" lets the call past the access check, so the missing plugin
    // is what gets reported.
    expect_refusal(post("plugin%3Anosuch%7Cx"), "plugin nosuch not found");
    expect_refusal(post("plugin%3Aecho%7Cmissing"), "Command missing not found");
    // Without a "|" the command name is empty, which leaves two spaces in the message.
    expect_refusal(post("plugin%3Aecho"), "Command  not found");
    // Pieces after the command name are ignored; the grant is for the command as sent.
    auto more = post("plugin%3Aecho%7Cjson%7Cmore", {}, "https://app.test", "[7]");
    ASSERT_TRUE(more);
    EXPECT_EQ(body_text(*more), "[7]");

    auto json = post("plugin%3Aecho%7Cjson", {}, "https://app.test", R"({"a":[1,2]})");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    EXPECT_EQ(body_text(*json), R"({"a":[1,2]})");
    EXPECT_EQ(json->headers, with_access_control(
                                 {{"Content-Type", "application/json"}, {"Kaveo-Response", "ok"}}));

    // A bytes answer goes out raw, and the content type is what changes for the page:
    // application/octet-stream in place of application/json.
    auto bytes = post("plugin%3Aecho%7Cbytes", {}, "https://app.test", R"({"size":3})");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->body, (Bytes{9, 9, 9}));
    EXPECT_EQ(bytes->headers, with_access_control({{"Content-Type", "application/octet-stream"},
                                                   {"Kaveo-Response", "ok"}}));
}

// Both paths stay silent on a wrong key: the scheme request gets no response and the message
// causes no script. The only trace is one log line for each.
TEST_F(TransportTest, AWrongKeyIsAnsweredByNothing) {
    // The first key has the right length and differs in its last character; the second is shorter.
    for (std::string_view wrong : {"rightKey-012345678X", "short", ""}) {
        // A capture has to be ended by GetCapturedStderr before the next round starts another.
        testing::internal::CaptureStderr();
        auto answer = post("plugin%3Aecho%7Cjson", {{"Kaveo-Invoke-Key", std::string(wrong)}});
        post_message(message("plugin:echo|json", "{}", "{}", wrong));
        auto log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(answer);
        EXPECT_TRUE(m_view.scripts.empty());
        // One line per call, naming neither key.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
        EXPECT_EQ(log.find(key), std::string::npos);
        // Searching for an empty text succeeds at position 0 in any log, so the check would fail
        // without meaning anything.
        if (!wrong.empty()) {
            EXPECT_EQ(log.find(wrong), std::string::npos);
        }
    }
}

// The fixture grants nothing for this command, so getting the channel plugin's own errors in place
// of the ACL text proves that the access check was skipped.
TEST_F(TransportTest, ChannelDataCommandIsNeverCheckedAndFindsNothingUnparked) {
    expect_refusal(post("plugin%3A__KAVEO_CHANNEL__%7Cfetch"), "missing channel id header");
    // A value that is not a number is reported the same way as an absent header.
    expect_refusal(post("plugin%3A__KAVEO_CHANNEL__%7Cfetch", {{"Kaveo-Channel-Id", "x"}}),
                   "missing channel id header");
    // A well-formed id passes the header check and then fails because nothing was parked under it.
    expect_refusal(post("plugin%3A__KAVEO_CHANNEL__%7Cfetch", {{"Kaveo-Channel-Id", "7"}}),
                   "data not found");
    // Only the fetch command itself is exempt.
    expect_refusal(post("plugin%3A__KAVEO_CHANNEL__%7Cother"),
                   "Command plugin:__KAVEO_CHANNEL__|other not allowed by ACL");
}

// The refusal goes to the error callback, 22 from message(), and not to the success callback 21.
TEST_F(TransportTest, FallbackRefusalIsOneEvaluatedRunCallback) {
    post_message(message("plugin:opener|open_url"));
    EXPECT_EQ(m_view.scripts,
              std::vector<std::string>{"window.__KAVEO_INTERNALS__.runCallback(22, \"Command "
                                       "plugin:opener|open_url not allowed by ACL\")"});
}

// A message that cannot be decoded gives no dependable callback id, so the error goes to the
// page's console. The duplicate "cmd" is reported even though other fields are missing too.
TEST_F(TransportTest, FallbackMalformedMessageIsAConsoleError) {
    post_message(R"({"cmd":"x","callback":1,"error":2,"payload":{}})");
    post_message(R"({"cmd":"x","cmd":"y"})");
    post_message("not json");
    // Stops the test before the indexing below if a script is missing.
    ASSERT_EQ(m_view.scripts.size(), 3u);
    EXPECT_EQ(m_view.scripts[0],
              "console.error(\"JSON error: missing field `__KAVEO_INVOKE_KEY__`\")");
    EXPECT_EQ(m_view.scripts[1], "console.error(\"JSON error: duplicate field `cmd`\")");
    EXPECT_TRUE(m_view.scripts[2].starts_with("console.error(\"JSON error: parse error at line 1"));

    // With the view gone there is nowhere to evaluate the error, so the count stays at 3.
    m_view_alive = false;
    post_message("not json");
    EXPECT_EQ(m_view.scripts.size(), 3u);
}

// These answers are small, so each is written straight into the script. Bytes become an
// ArrayBuffer, except when the options say the custom protocol is blocked: then they are a plain
// number array. An error value that cannot be serialised still reaches callback 22, carrying the
// serialiser's message.
TEST_F(TransportTest, FallbackAnswersByChannelOrInline) {
    post_message(message("plugin:echo|json", "5"));
    post_message(message("plugin:echo|json", "[1]"));
    post_message(message("plugin:echo|bytes", R"({"size":2})"));
    post_message(
        message("plugin:echo|bytes", R"({"size":2})", R"({"customProtocolIpcBlocked":true})"));
    post_message(message("plugin:echo|unwritable"));
    EXPECT_EQ(m_view.scripts,
              (std::vector<std::string>{
                  "window.__KAVEO_INTERNALS__.runCallback(21, 5)",
                  "window.__KAVEO_INTERNALS__.runCallback(21, [1])",
                  "window.__KAVEO_INTERNALS__.runCallback(21, new Uint8Array([9,9]).buffer)",
                  "window.__KAVEO_INTERNALS__.runCallback(21, [9,9])",
                  "window.__KAVEO_INTERNALS__.runCallback(22, \"invalid UTF-8 byte at index 0: "
                  "0xFF\")",
              }));
}

TEST_F(TransportTest, LargeFallbackAnswerIsParkedThenFetchedOnce) {
    // 9004 characters with brackets and quotes, already in compact form, so the dumped answer
    // equals it and can be compared directly.
    const std::string big = "[\"" + std::string(9000, 'x') + "\"]";
    post_message(message("plugin:echo|json", big));
    ASSERT_EQ(m_view.scripts.size(), 1u);
    // The script makes the page fetch the parked answer and names its id in a header. The id is
    // the text from the end of this prefix up to the next single quote.
    const std::string prefix = "'Kaveo-Channel-Id': '";
    auto at = m_view.scripts[0].find(prefix);
    ASSERT_NE(at, std::string::npos) << m_view.scripts[0];
    auto id = m_view.scripts[0].substr(at + prefix.size());
    id = id.substr(0, id.find('\''));

    // Parked by the message path and read back by the scheme path, through the store both share.
    auto fetched = post("plugin%3A__KAVEO_CHANNEL__%7Cfetch", {{"Kaveo-Channel-Id", id}});
    ASSERT_TRUE(fetched);
    EXPECT_EQ(body_text(*fetched), big);
    EXPECT_EQ(fetched->headers, with_access_control({{"Content-Type", "application/json"},
                                                     {"Kaveo-Response", "ok"}}));
    // The first fetch removed the payload, so the same id now finds nothing.
    expect_refusal(post("plugin%3A__KAVEO_CHANNEL__%7Cfetch", {{"Kaveo-Channel-Id", id}}),
                   "data not found");

    // With the custom protocol blocked the page could not fetch it: it goes inline.
    post_message(message("plugin:echo|json", big, R"({"customProtocolIpcBlocked":true})"));
    EXPECT_EQ(m_view.scripts.back(), "window.__KAVEO_INTERNALS__.runCallback(21, " + big + ")");
}

// A page message has no HTTP headers, so the id comes from options.headers. 4000000000 is above
// the signed 32-bit limit of 2147483647 but fits in 32 unsigned bits; "data not found" instead of
// "missing channel id header" shows that it was read.
TEST_F(TransportTest, FallbackChannelFetchReadsItsIdFromTheOptionsHeaders) {
    post_message(message("plugin:__KAVEO_CHANNEL__|fetch", "null",
                         R"({"headers":{"Kaveo-Channel-Id":"4000000000"}})"));
    EXPECT_EQ(m_view.scripts.back(),
              "window.__KAVEO_INTERNALS__.runCallback(22, \"data not found\")");
}

// The window store belongs to the main thread: a command that answers from a worker has its
// answer handed to the main thread before the web view is looked up there.
TEST_F(TransportTest, FallbackAnswerFromAWorkerIsDeliveredOnTheMainThread) {
    // Guards the two lists below, which the worker thread and the test thread both touch through
    // the callbacks.
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    std::vector<std::thread::id> lookups;
    // Replaces the fixture's lookup with one that notes the calling thread, and adds a poster that
    // merely queues tasks. The test can then see the state between the worker's answer and its
    // delivery.
    m_transport.set_webview_lookup(
        [&](std::string_view label) -> platform::WebView* {
            std::lock_guard lock(mutex);
            lookups.push_back(std::this_thread::get_id());
            return label == "main" ? &m_view : nullptr;
        },
        [&](std::function<void()> task) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(task));
        });
    post_message(message("plugin:echo|later"));
    lookups.clear();  // the call's own, on the main thread
    auto& echo = static_cast<EchoPlugin&>(*m_plugins[0]);
    ASSERT_TRUE(echo.later);
    // Joining at once means the worker has finished, and its writes are visible, before anything
    // is checked.
    std::thread([&] { echo.later(PageCallOutcome::success_json("1")); }).join();
    {
        // The lock must end with this block: posted[0]() runs the lookup, which takes the same
        // non-recursive mutex and would deadlock.
        std::lock_guard lock(mutex);
        EXPECT_TRUE(lookups.empty());
        ASSERT_EQ(posted.size(), 1u);
    }
    EXPECT_TRUE(m_view.scripts.empty());
    // The test thread plays the main thread here. Running the task performs one lookup on this
    // thread and then evaluates the script.
    posted[0]();
    EXPECT_EQ(lookups, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(m_view.scripts,
              std::vector<std::string>{"window.__KAVEO_INTERNALS__.runCallback(21, 1)"});
}

}  // namespace
}  // namespace torvanel::bridge
