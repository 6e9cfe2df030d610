// Host-side hot paths, each from its input to its finished answer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bridge/invoke_script.h"
#include "content/app_scheme.h"
#include "opener/opener_plugin.h"
#include "shell/application.h"
#include "shell/invoke_key.h"
#include "shell/window_host.h"
#include "url/url.h"

namespace {

using namespace torvanel;

// A web view that only counts what the host asks of it.
class CountingWebView final : public platform::WebView {
public:
    // The view and its window share one label, so a lookup by either name means the same thing
    // here.
    const std::string& label() const override { return m_label; }
    const std::string& window_label() const override { return m_label; }
    // The message path answers by evaluating a script, so this count is how the benchmarks learn
    // that each message was answered. DoNotOptimize keeps the compiler from dropping the work of
    // building the script.
    void evaluate_script(std::string script) override {
        ++evaluated;
        benchmark::DoNotOptimize(script.data());
    }
    void navigate(std::string_view) override {}
    void reload() override {}

    // Of the type benchmark counts iterations in, to be compared with them.
    benchmark::IterationCount evaluated = 0;

private:
    std::string m_label = "main";
};

std::unique_ptr<Application> make_application() {
    AppBuilder builder;
    // The key has to be in the builder before the next line renders the script from it. The two
    // must agree, because calls are later checked against the application's key.
    builder.invoke_key = *generate_invoke_key();
    builder.invoke_script = bridge::render_invoke_script(builder.invoke_key);
    builder.plugins.push_back(opener::make_opener_plugin());
    // The result of build is a temporary that holds the unique_ptr, so the pointer is moved out of
    // it and the caller becomes the sole owner.
    return std::move(*Application::build(std::move(builder), make_shell_context(), {}));
}

// The caller passes the application's own key: with a wrong one a decoded call gets no answer at
// all, and the benchmarks would report an error. In the path, %3A is a colon and %7C a bar, which
// gives plugin:opener|open_url.
platform::SchemeRequest refused_ipc_request(std::string_view key) {
    std::string body = R"({"url":"https://example.com/"})";
    return platform::SchemeRequest{"POST",
                                   "ipc://localhost/plugin%3Aopener%7Copen_url",
                                   {{"Content-Type", "application/json"},
                                    {"Kaveo-Callback", "3053465536"},
                                    {"Kaveo-Error", "1184301734"},
                                    {"Kaveo-Invoke-Key", std::string(key)},
                                    {"Origin", "https://app.torvanel.com"}},
                                   {body.begin(), body.end()}};
}

void BM_IpcRequestRefused(benchmark::State& state) {
    auto app = make_application();
    CountingWebView view;
    // The lookup ignores the label it is given and returns this one view, which it captures by
    // reference.
    app->transport().set_webview_lookup([&](std::string_view) { return &view; });
    auto request = refused_ipc_request(app->invoke_key());
    benchmark::IterationCount answered = 0;
    for (auto _ : state) {
        // The request is passed as an lvalue so that it can serve the next round too. Building the
        // responder, and whatever copying the call does, fall inside the measured time.
        app->transport().handle_scheme_request(
            view, request, platform::SchemeResponder([&](platform::SchemeResponse response) {
                // A refusal still comes back as status 200, so another status leaves the count
                // short and makes the run fail below.
                answered += response.status == 200;
                benchmark::DoNotOptimize(response.body.data());
            }));
    }
    // The count is read straight after the loop, so answers must arrive before it ends. Comparing
    // for equality catches a second answer to a call as well as a missing one.
    if (answered != state.iterations()) {
        state.SkipWithError("a call went unanswered");
    }
}
BENCHMARK(BM_IpcRequestRefused);

void BM_FallbackMessageRefused(benchmark::State& state) {
    auto app = make_application();
    CountingWebView view;
    app->transport().set_webview_lookup([&](std::string_view) { return &view; });
    // Here the ids are JSON numbers, where the request carries them as header text, and the key is
    // a field of the message. It must be this application's key, or the message would be met with
    // silence and the check after the loop would fail.
    std::string text =
        R"({"cmd":"plugin:opener|open_url","callback":3053465536,"error":1184301734,)"
        R"("options":{"customProtocolIpcBlocked":true},"payload":{"url":"https://example.com/"},)"
        R"("__KAVEO_INVOKE_KEY__":")" +
        std::string(app->invoke_key()) + "\"}";
    for (auto _ : state) {
        // The message is built anew in each round inside the timing, which matters little for a
        // text this short.
        app->transport().handle_page_message(view, {text, "https://app.torvanel.com/"});
    }
    if (view.evaluated != state.iterations()) {
        state.SkipWithError("a message went unanswered");
    }
}
BENCHMARK(BM_FallbackMessageRefused);

// A JSON payload whose text is |size| bytes, as the end-to-end benchmark sends: {"data":"xx…"}.
std::string large_payload(std::size_t size) {
    // The wrapping takes 11 bytes, nine before the text and two after it, so the result is exactly
    // the size asked for: 1048576 gives 1048565 letters. The size must be at least 11, since the
    // subtraction is unsigned and would wrap.
    return R"({"data":")" + std::string(size - 11, 'x') + "\"}";
}

// Each call gets a request of its own, handed over as the platform hands it; making it is not
// timed.
void BM_IpcRequestRefusedLarge(benchmark::State& state) {
    auto app = make_application();
    CountingWebView view;
    app->transport().set_webview_lookup([&](std::string_view) { return &view; });
    auto model = refused_ipc_request(app->invoke_key());
    const auto payload = large_payload(static_cast<std::size_t>(state.range(0)));
    // Swapping only the body keeps the headers and address of the small benchmark, so a difference
    // in time comes from the payload.
    model.body.assign(payload.begin(), payload.end());
    benchmark::IterationCount answered = 0;
    for (auto _ : state) {
        // Copying a body of up to 16 MiB could hide the cost being measured, so the clock stops
        // for it. The copy is then moved in, and the model stays whole for the next round.
        state.PauseTiming();
        auto request = model;
        state.ResumeTiming();
        app->transport().handle_scheme_request(
            view, std::move(request),
            platform::SchemeResponder([&](platform::SchemeResponse response) {
                answered += response.status == 200;
                benchmark::DoNotOptimize(response.body.data());
            }));
    }
    if (answered != state.iterations()) {
        state.SkipWithError("a call went unanswered");
    }
    // This makes the report show bytes per second. The body is exactly range(0) bytes, so 10
    // rounds at 1048576 count as 10485760 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IpcRequestRefusedLarge)->Arg(1 << 20)->Arg(16 << 20);

void BM_FallbackMessageRefusedLarge(benchmark::State& state) {
    auto app = make_application();
    CountingWebView view;
    app->transport().set_webview_lookup([&](std::string_view) { return &view; });
    // The payload goes in as a bare JSON object, not as a quoted string, and the key follows it,
    // so a reader has to get past the whole payload before it finds the key.
    const std::string text =
        R"({"cmd":"plugin:opener|open_url","callback":3053465536,"error":1184301734,)"
        R"("options":{"customProtocolIpcBlocked":true},"payload":)" +
        large_payload(static_cast<std::size_t>(state.range(0))) + R"(,"__KAVEO_INVOKE_KEY__":")" +
        std::string(app->invoke_key()) + "\"}";
    for (auto _ : state) {
        state.PauseTiming();
        platform::PageMessage message{text, "https://app.torvanel.com/"};
        state.ResumeTiming();
        // Moving the message hands over its text without timing another copy of it.
        app->transport().handle_page_message(view, std::move(message));
    }
    if (view.evaluated != state.iterations()) {
        state.SkipWithError("a message went unanswered");
    }
    // Only the payload is counted. The fields around it add a small fixed number of bytes that the
    // rate leaves out.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FallbackMessageRefusedLarge)->Arg(1 << 20)->Arg(16 << 20);

void BM_AppSchemeRoot(benchmark::State& state) {
    // The scheme and the request are made once, so the loop times only serving and the making and
    // freeing of the response.
    content::AppScheme scheme("https://app.torvanel.com");
    platform::SchemeRequest request{"GET", "kaveo://localhost/", {}, {}};
    for (auto _ : state) {
        auto response = scheme.serve(request);
        benchmark::DoNotOptimize(response.body.data());
    }
}
BENCHMARK(BM_AppSchemeRoot);

void BM_ParseOriginHeader(benchmark::State& state) {
    for (auto _ : state) {
        auto url = url::Url::parse("https://app.torvanel.com");
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ParseOriginHeader);

// A host beyond the ASCII fast path: mapping, normalization, validity and Punycode.
void BM_ParseInternationalHost(benchmark::State& state) {
    for (auto _ : state) {
        // The capital B needs case mapping and the u with umlaut needs Punycode, so the host's
        // ASCII form is xn--bcher-kva.example.
        auto url = url::Url::parse("https://B\u00FCcher.example");
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ParseInternationalHost);

void BM_RenderPageScripts(benchmark::State& state) {
    auto app = make_application();
    // Building the application, with its key and plug-ins, happens once and stays out of the
    // measured time.
    auto settings = make_main_window_settings();
    // The whole preparation of a web view's options, page-script list included.
    for (auto _ : state) {
        auto options = make_web_view_options(settings, *app, platform::AutomationMode::Off);
        benchmark::DoNotOptimize(options.page_scripts.data());
    }
}
BENCHMARK(BM_RenderPageScripts);

}  // namespace

BENCHMARK_MAIN();
