/*
 * Drives the program from the platform's Ready call to its exit code. EventLoop::run blocks in the
 * platform loop, which calls back into on_ready to build each configured window, its router and
 * its web view. Closing a window destroys it, and on_destroyed quits the loop once the store is
 * empty, unless the exit handler prevents it. Then run destroys the remaining windows and calls
 * the plug-ins' exit hooks. m_state tells these phases apart, so that windows lost during start-up
 * or exit do not ask for another exit.
 */
#include "shell/event_loop.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "content/app_scheme.h"
#include "shell/application.h"
#include "shell/fatal.h"
#include "shell/startup_messages.h"
#include "shell/window_host.h"
#include "util/log.h"

namespace torvanel {

EventLoop::EventLoop(Application& application, platform::Platform& platform)
    : m_application(application), m_platform(platform) {
    application.transport().set_webview_lookup(
        [this](std::string_view label) { return m_store.find_web_view(label); },
        [&platform](std::function<void()> task) { platform.post(std::move(task)); });
}

EventLoop::~EventLoop() {
    // The lookup captures |this|, and the application outlives the loop, so the transport must
    // drop it here.
    m_application.transport().set_webview_lookup(nullptr);
}

int EventLoop::run() {
    const auto& package = m_application.context().package;
    platform::LoopOptions options{package.short_name, package.name,
                                  m_application.context().config.identifier};
    if (auto ran = m_platform.run(options, *this); !ran) {
        fatal_error(std::string(startup_messages::setup_failed) + ran.error().message);
    }
    // The loop can also end without a close (the session ending); that is a normal exit too.
    deliver_exit_event();
    return m_exit_code;
}

void EventLoop::on_ready() {
    // A repeated Ready call would create the configured windows twice.
    if (m_state != State::Starting) {
        return;
    }
    m_state = State::Ready;
    if (auto created = create_windows(); !created) {
        fatal_error(std::string(startup_messages::setup_failed) + created.error().message);
    }
    m_state = State::Running;
}

Result<> EventLoop::create_windows() {
    for (auto& settings : m_application.config().windows) {
        if (!settings.create) {
            continue;
        }
        if (auto created = create_window(settings); !created) {
            return created;
        }
    }
    // Setup runs while the state is still Ready, and its error is as fatal in on_ready as a window
    // that could not be created.
    return m_application.setup();
}

Result<> EventLoop::create_window(const WindowSettings& settings) {
    auto window =
        m_platform.create_window(make_window_options(settings, m_application.context()), *this);
    if (!window) {
        return tl::unexpected(window.error());
    }
    m_store.add(**window);

    auto options = make_web_view_options(settings, m_application,
                                         automation_mode(std::getenv(automation_variable)));
    auto router = std::make_unique<WebViewRouter>(
        m_application,
        content::AppScheme(content::window_origin(options.url, settings.use_https_scheme)),
        [this](platform::WebView& view) { m_store.remove_web_view(view); },
        std::make_unique<LoadRecovery>(
            options.url, stand_by_page_url(bridge::target_page_platform().scheme_form),
            recovery_environment()));
    auto view = (*window)->create_web_view(options, *router);
    // The router is kept even when the view failed, because it was handed out as the delegate and
    // must outlive the web view. Routers stay here until the loop itself is destroyed.
    m_routers.push_back(std::move(router));
    if (!view) {
        return tl::unexpected(view.error());
    }
    m_store.add_web_view(**window, **view);
    return {};
}

RecoveryEnvironment EventLoop::recovery_environment() {
    // Jitter only spreads retries out; it needs no secret randomness.
    auto engine = std::make_shared<std::minstd_rand>(std::random_device{}());
    return {
        .now = [] { return RecoveryEnvironment::Clock::now(); },
        .random = [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); },
        .post_delayed =
            [this](std::chrono::milliseconds delay, std::function<void()> task) {
                m_platform.post_delayed(delay, std::move(task));
            },
        .log =
            [](std::string_view line) {
                // A string_view need not end in a null character, so the length is passed
                // explicitly.
                log_line("%.*s", static_cast<int>(line.size()), line.data());
            },
    };
}

platform::EventDisposition EventLoop::on_event(const platform::LoopEvent& event) {
    return m_event_hook ? m_event_hook(event) : platform::EventDisposition::Dispatch;
}

void EventLoop::on_close_requested(platform::Window& window) {
    // A page could hold the close back only through an event listener, which no page can
    // register here, so the window goes at once.
    window.destroy();
}

void EventLoop::on_destroyed(platform::Window& window) {
    // The removal comes first, so the store is up to date whatever the state. With two windows,
    // the first close stops here because one is left; the second goes on to the exit request.
    if (!m_store.remove(window) || !m_store.empty() || m_state != State::Running) {
        return;
    }
    ExitRequest request;
    auto answer = m_exit_handler ? m_exit_handler(request) : ExitAnswer::None;
    if (answer == ExitAnswer::Prevent) {
        return;
    }
    m_state = State::Exiting;
    // The request goes to the handler as const, so its code stays absent and the exit code is 0.
    m_exit_code = request.code.value_or(0);
    m_platform.quit();
}

void EventLoop::deliver_exit_event() {
    // Set before the windows go: each destroy calls on_destroyed, which would otherwise offer an
    // exit request for the last one.
    m_state = State::Exiting;
    for (auto* window : m_store.windows()) {
        window->destroy();
    }
    for (auto& plugin : m_application.plugins()) {
        plugin->on_exit();
    }
    m_state = State::Ended;
}

void exit_process(int code) {
    // _Exit runs no atexit handlers or static destructors, so buffered standard output could be
    // lost without this flush.
    std::fflush(stdout);
    std::_Exit(code);
}

}  // namespace torvanel
