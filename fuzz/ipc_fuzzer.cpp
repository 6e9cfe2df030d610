// Feeds arbitrary page calls to the invoke transport by both paths, with the program's own
// refuse-everything grant and a plug-in that aborts if any command of it runs. Checks that no
// call succeeds, that a call is answered at most once, and never when its key is wrong.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bridge/channel_plugin.h"
#include "bridge/fallback_message.h"
#include "bridge/invoke_transport.h"
#include "bridge/scheme_request.h"

namespace {

using namespace torvanel;

// It has 20 characters, so the fuzzed keys of up to 32 bytes can fall short of it, run past it or
// even equal it.
constexpr const char* right_key = "0123456789abcdefghij";

// It keeps the scripts instead of running them. Each input gets a new view, so the list holds only
// the answers to that input.
class SilentView final : public platform::WebView {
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

// Registered under the names a page would aim at; nothing of it may ever run.
class TripwirePlugin final : public bridge::Plugin {
public:
    explicit TripwirePlugin(std::string name) : m_name(std::move(name)) {}
    std::string_view name() const override { return m_name; }
    // With no grants given to the transport, a call that gets this far has slipped past the
    // refusal, and the abort turns that into a crash the fuzzer reports.
    bridge::CommandHandling handle_command(std::string_view, const bridge::PageCall&,
                                           bridge::PageCallResponder&) override {
        std::abort();
    }

private:
    std::string m_name;
};

// The members are declared in the order they depend on each other: the payload store exists before
// the constructor body hands it to the channel plug-in, and the transport, declared last, is
// destroyed first. The plug-in list holds unique_ptrs and cannot be copied, so the transport must
// refer to this one: fill it before building the transport and leave it alone afterwards.
struct World {
    World() {
        plugins.push_back(std::make_unique<TripwirePlugin>("opener"));
        plugins.push_back(std::make_unique<TripwirePlugin>("event"));
        plugins.push_back(std::make_unique<TripwirePlugin>("window"));
        // The channel plug-in is the real one, and it shares its store with the transport. Nothing
        // in this program puts a payload there, so a fetch has nothing to find.
        plugins.push_back(bridge::make_channel_plugin(pending));
        transport = std::make_unique<bridge::InvokeTransport>(bridge::InvokeTransport::Inputs{
            .invoke_key = right_key,
            .plugins = plugins,
            .grants = {},
            .local_schemes = {"ipc", "kaveo"},
            .pending_payloads = pending,
        });
    }
    std::shared_ptr<bridge::PendingChannelPayloads> pending =
        std::make_shared<bridge::PendingChannelPayloads>();
    std::vector<std::unique_ptr<bridge::Plugin>> plugins;
    std::unique_ptr<bridge::InvokeTransport> transport;
};

const char* const commands[] = {"plugin%3Aopener%7Copen_url", "plugin%3A__KAVEO_CHANNEL__%7Cfetch",
                                "plugin%3Aevent%7Clisten", "do_something", ""};
const char* const origins[] = {"kaveo://localhost", "http://127.0.0.1:38517", "null",
                               "http://kaveo.localhost", "ipc://localhost"};
const char* const types[] = {"application/json", "application/octet-stream", "text/plain"};

// One fuzzed bit chooses between a known value, which gets past the early checks, and free text of
// up to 64 bytes. The range includes both ends, hence size - 1: five entries give indexes 0 to 4.
// The table must not be empty.
std::string pick_or_make(FuzzedDataProvider& in, const char* const* table, std::size_t size) {
    if (in.ConsumeBool()) {
        return table[in.ConsumeIntegralInRange<std::size_t>(0, size - 1)];
    }
    return in.ConsumeRandomLengthString(64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The world is built on the first input and kept for the later ones, which saves setting up
    // the transport each time.
    static World world;
    FuzzedDataProvider in(data, size);
    SilentView view;
    const bool right = in.ConsumeBool();
    const std::string key = right ? right_key : in.ConsumeRandomLengthString(32);
    // The strings are compared instead of trusting the coin toss above, because a fuzzed key may
    // happen to equal the right one.
    const bool key_matches = key == right_key;

    if (in.ConsumeBool()) {
        platform::SchemeRequest request;
        request.method = in.ConsumeBool() ? "POST" : in.ConsumeRandomLengthString(8);
        request.url = "ipc://localhost/" + pick_or_make(in, commands, std::size(commands));
        // The names are made into std::string so that the comparisons below look at the text and
        // not at pointers. Each header is present or absent on its own bit, which covers requests
        // with some of them missing.
        for (const std::string name :
             {"Content-Type", "Origin", "Kaveo-Callback", "Kaveo-Error", "Kaveo-Channel-Id"}) {
            if (in.ConsumeBool()) {
                std::string value = name == "Origin" ? pick_or_make(in, origins, std::size(origins))
                                    : name == "Content-Type"
                                        ? pick_or_make(in, types, std::size(types))
                                        : in.ConsumeRandomLengthString(16);
                request.headers.emplace_back(name, std::move(value));
            }
        }
        if (in.ConsumeBool()) {
            request.headers.emplace_back("Kaveo-Invoke-Key", key);
        }
        // This takes all that is left of the input, so it has to come after the other choices; a
        // later one would get no data.
        const auto body = in.ConsumeRemainingBytes<std::uint8_t>();
        request.body.assign(body.begin(), body.end());
        // Decoding consumes its request, so it works on a copy and the original goes to the
        // transport.
        auto copy = request;
        // This works out beforehand which answer count is right. A POST that decodes but carries
        // the key "abc" must get 0 answers, while an OPTIONS request, or a POST that does not
        // decode, must get 1.
        const bool decodes =
            request.method == "POST" && bridge::decode_scheme_request(std::move(copy)).has_value();
        int answers = 0;
        world.transport->handle_scheme_request(
            view, std::move(request),
            platform::SchemeResponder([&](platform::SchemeResponse response) {
                ++answers;
                for (auto& [name, value] : response.headers) {
                    if (name == "Kaveo-Response" && value == "ok") {
                        std::abort();  // nothing was parked, so nothing succeeds
                    }
                }
            }));
        // A decoded call with a wrong key gets no answer; any other request exactly one.
        if (answers != (decodes && !key_matches ? 0 : 1)) {
            std::abort();
        }
    } else {
        std::string text;
        // The frame stops right after the payload's colon, so the rest of the input must supply
        // both the value and the closing brace: the bytes {}} complete it. Without the frame, the
        // text is raw input from its first byte.
        if (in.ConsumeBool()) {
            // A well-formed frame around fuzzed pieces, so that calls reach the dispatch.
            text = R"({"cmd":")" + pick_or_make(in, commands, std::size(commands)) +
                   R"(","callback":)" + std::to_string(in.ConsumeIntegral<std::uint32_t>()) +
                   R"(,"error":)" + std::to_string(in.ConsumeIntegral<std::uint32_t>()) +
                   R"(,"__KAVEO_INVOKE_KEY__":")" + key + R"(","payload":)";
        }
        // The origin must be drawn before the next line uses up the input.
        const std::string origin = pick_or_make(in, origins, std::size(origins));
        text += in.ConsumeRemainingBytesAsString();
        // The same text is parsed here on its own to learn what the transport should do with it.
        // The checks use the key and error id found in the parsed message, because a fuzzed key
        // containing a quote can change the shape of the frame.
        const auto message = bridge::parse_fallback_message(text);
        world.transport->handle_page_message(view, {text, origin});
        if (!message) {
            // A text that does not parse yields no error id to call back, so the one expected
            // script reports to the console.
            if (view.scripts.size() != 1 || !view.scripts[0].starts_with("console.error(")) {
                std::abort();
            }
        } else if (message->invoke_key != right_key) {
            // As on the request path, a wrong key is met with silence: not even a console error
            // may appear.
            if (!view.scripts.empty()) {
                std::abort();
            }
        } else if (view.scripts.size() != 1 ||
                   !view.scripts[0].starts_with("window.__KAVEO_INTERNALS__.runCallback(" +
                                                std::to_string(message->error) + ", ")) {
            std::abort();  // every call is refused, by one call of its error callback
        }
    }
    return 0;
}
