/*
 * Drives EventLoop through a fake platform, with no real windows or engine. FakePlatform::run
 * calls on_ready, then the test's while_running script, and returns; user actions are direct calls
 * on the delegates the loop handed over. Platform, windows and plugin write to one shared log, so
 * tests can compare the order of steps across them. Handlers, scripts and failure flags must be
 * set before run, since it returns only when the loop has ended.
 */
#include "shell/event_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/application.h"
#include "shell/startup_messages.h"

namespace torvanel {
namespace {

using platform::EventDisposition;
using platform::LoopEvent;

// Does nothing with scripts and navigation. It keeps the delegate in public so that a test can
// report events as an engine would.
class FakeWebView final : public platform::WebView {
public:
    FakeWebView(std::string label, platform::WebViewDelegate& d)
        : m_label(std::move(label)), delegate(d) {}
    const std::string& label() const override { return m_label; }
    // Gives the view's own label, which is right here because the main window and its web view are
    // both called main.
    const std::string& window_label() const override { return m_label; }
    void evaluate_script(std::string) override {}
    void navigate(std::string_view) override {}
    void reload() override {}

    std::string m_label;
    platform::WebViewDelegate& delegate;
};

class FakeWindow final : public platform::Window {
public:
    FakeWindow(platform::WindowOptions o, platform::WindowDelegate& d, std::vector<std::string>& l)
        : options(std::move(o)), delegate(d), log(l) {}
    const std::string& label() const override { return options.label; }
    Result<platform::WebView*> create_web_view(const platform::WebViewOptions& o,
                                               platform::WebViewDelegate& d) override {
        // Logged before the failure check, so a failed attempt shows in the log too.
        log.push_back("web view " + o.label);
        web_view_options = o;
        if (fail_web_view) {
            return make_error("no engine");
        }
        web_view = std::make_unique<FakeWebView>(o.label, d);
        // The window keeps ownership. The pointer holds until the window goes or another web view
        // replaces this one.
        return web_view.get();
    }
    void destroy() override {
        if (destroyed) {
            return;
        }
        // Set before the delegate is told, so a second destroy from inside on_destroyed returns at
        // once and the end is reported once.
        destroyed = true;
        log.push_back("destroy " + options.label);
        delegate.on_destroyed(*this);
    }

    platform::WindowOptions options;
    platform::WebViewOptions web_view_options;
    platform::WindowDelegate& delegate;
    std::vector<std::string>& log;
    std::unique_ptr<FakeWebView> web_view;
    bool destroyed = false;
    bool fail_web_view = false;
};

// Runs Ready, then the test's script of user actions, then returns as a loop does after quit().
class FakePlatform final : public platform::Platform {
public:
    Result<> run(const platform::LoopOptions& o, platform::EventLoopDelegate& d) override {
        loop_options = o;
        delegate = &d;
        log.push_back("ready");
        d.on_ready();
        // Calling an empty std::function would throw, and some tests set no script.
        if (while_running) {
            while_running();
        }
        log.push_back("loop ended");
        return {};
    }
    // Only leaves a trace: the script goes on after it, which lets a test look at the loop's state
    // between quit and the end of run.
    void quit() override { log.push_back("quit"); }
    Result<platform::Window*> create_window(const platform::WindowOptions& o,
                                            platform::WindowDelegate& d) override {
        log.push_back("window " + o.label);
        // Held by pointer, so windows keep their address when the vector grows. A destroyed window
        // also stays here, and tests can still read it.
        windows.push_back(std::make_unique<FakeWindow>(o, d, log));
        // Copied when the window is created; changing the platform's flag later has no effect on
        // it.
        windows.back()->fail_web_view = fail_web_view;
        return windows.back().get();
    }
    // Runs the task at once on the caller's stack, so posted work is done when post returns.
    void post(std::function<void()> task) override { task(); }
    // Drops the task: nothing delayed ever runs in these tests.
    void post_delayed(std::chrono::milliseconds, std::function<void()>) override {}

    platform::LoopOptions loop_options;
    platform::EventLoopDelegate* delegate = nullptr;
    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::vector<std::string> log;
    std::function<void()> while_running;
    bool fail_web_view = false;
};

class RecordingPlugin final : public bridge::Plugin {
public:
    explicit RecordingPlugin(std::vector<std::string>& log) : m_log(log) {}
    std::string_view name() const override { return "recording"; }
    void on_exit() override { m_log.push_back("plugin exit"); }

private:
    std::vector<std::string>& m_log;
};

class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppBuilder builder{"0123456789abcdefghij", "/* invoke */", {}};
        builder.plugins.push_back(std::make_unique<RecordingPlugin>(platform.log));
        auto built = Application::build(std::move(builder), make_shell_context(), {});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use app
        // without checking it.
        ASSERT_TRUE(built) << built.error().message;
        app = std::move(*built);
    }
    // at throws when no window was created, where an index would be undefined.
    FakeWindow& main_window() { return *platform.windows.at(0); }

    // Declared before app and so destroyed after it: the plugin inside app holds a reference to
    // this log.
    FakePlatform platform;
    std::unique_ptr<Application> app;
};

TEST_F(EventLoopTest, ReadyBuildsTheMainWindowThenItsWebView) {
    EventLoop loop(*app, platform);
    // The Running state can be seen only from inside run, hence the script.
    platform.while_running = [&] { EXPECT_EQ(loop.state(), EventLoop::State::Running); };
    (void)loop.run();

    EXPECT_EQ(platform.loop_options.application_id, "torvanel-desktop");
    // One instance per session, known by the program's identifier.
    EXPECT_EQ(platform.loop_options.unique_id, app->context().config.identifier);
    ASSERT_EQ(platform.windows.size(), 1u);
    auto& o = main_window().options;
    EXPECT_EQ(o.label, "main");
    EXPECT_EQ(o.title, "Torvanel");
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 820);
    EXPECT_EQ(o.min_width, 900);
    EXPECT_EQ(o.min_height, 600);
    // Unset limits and position: the window may grow freely and is placed by center.
    EXPECT_FALSE(o.max_width || o.max_height || o.x || o.y);
    EXPECT_TRUE(o.center && o.visible && o.focus && o.decorations && o.resizable);
    EXPECT_EQ(o.theme, platform::ThemePreference::System);
    EXPECT_EQ(o.icon.width, 32u);
    // Four bytes a pixel: 32 x 32 x 4 = 4096.
    EXPECT_EQ(o.icon.rgba.size(), 4096u);

    auto& v = main_window().web_view_options;
    EXPECT_EQ(v.schemes, (std::vector<std::string>{"ipc", "kaveo"}));
    EXPECT_EQ(v.profile_name, app->config().identifier);
    EXPECT_EQ(v.profile, platform::ProfileMode::Persistent);
    EXPECT_FALSE(v.page_scripts.empty());
    EXPECT_FALSE(v.zoom_hotkeys_enabled);
    EXPECT_TRUE(v.javascript_enabled && v.drag_drop_enabled);
    // Searching back from position 0 can match only at the start, so this tests for a prefix and
    // accepts https as well.
    EXPECT_EQ(v.url.rfind("http", 0), 0u);
    // Only the first three entries count here; the log also holds the steps of the shutdown.
    EXPECT_EQ(std::vector<std::string>(platform.log.begin(), platform.log.begin() + 3),
              (std::vector<std::string>{"ready", "window main", "web view main"}));
}

TEST_F(EventLoopTest, ClosingTheLastWindowExitsWithCodeZeroAfterThePluginsHeardOfIt) {
    EventLoop loop(*app, platform);
    int exit_requests = 0;
    loop.set_exit_request_handler([&](const ExitRequest& request) {
        ++exit_requests;
        // No code means that the request came from the last window closing, not from a call that
        // names an exit code.
        EXPECT_FALSE(request.code);
        platform.log.push_back("exit request");
        // None lets the exit go ahead, and run then returns 0.
        return ExitAnswer::None;
    });
    platform.while_running = [&] {
        auto& window = main_window();
        // The loop answers by destroying the window, and the fake reports that before this call
        // returns. So the checks below already see no windows and an exit under way.
        window.delegate.on_close_requested(window);
        EXPECT_TRUE(loop.windows().empty());
        EXPECT_EQ(loop.state(), EventLoop::State::Exiting);
    };
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(exit_requests, 1);
    EXPECT_EQ(loop.state(), EventLoop::State::Ended);
    // The log has eight entries by now; the first three belong to the start.
    std::vector<std::string> tail(platform.log.end() - 5, platform.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"destroy main", "exit request", "quit", "loop ended",
                                              "plugin exit"}));
}

TEST_F(EventLoopTest, APreventedExitRequestKeepsTheLoopRunning) {
    EventLoop loop(*app, platform);
    // The window is gone by the time this is asked, so Prevent keeps a loop without windows
    // running.
    loop.set_exit_request_handler([](const ExitRequest&) { return ExitAnswer::Prevent; });
    platform.while_running = [&] {
        main_window().delegate.on_close_requested(main_window());
        EXPECT_EQ(loop.state(), EventLoop::State::Running);
    };
    (void)loop.run();
    // run still returns, because the fake ends by itself; the missing quit proves that the loop
    // did not ask to stop.
    EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "quit"), 0);
}

TEST_F(EventLoopTest, WebViewsAreFoundByLabelUntilTheyClose) {
    EventLoop loop(*app, platform);
    platform.while_running = [&] {
        auto* view = loop.windows().find_web_view("main");
        ASSERT_NE(view, nullptr);
        // Reports the close as the engine would. Only the web view's entry may go, as the window
        // has its own.
        main_window().web_view->delegate.on_closed(*view);
        EXPECT_EQ(loop.windows().find_web_view("main"), nullptr);
        EXPECT_NE(loop.windows().find_window("main"), nullptr);  // the window stays
    };
    (void)loop.run();
}

TEST_F(EventLoopTest, TheHookSeesEveryEventAndMayConsumeIt) {
    EventLoop loop(*app, platform);
    std::vector<LoopEvent::Kind> seen;
    loop.set_event_hook([&](const LoopEvent& e) {
        seen.push_back(e.kind);
        return e.kind == LoopEvent::Kind::Key ? EventDisposition::Consume
                                              : EventDisposition::Dispatch;
    });
    // on_event is called directly, without run: the hook's answer must come back unchanged, as it
    // decides whether the platform dispatches the event.
    EXPECT_EQ(loop.on_event({LoopEvent::Kind::Key}), EventDisposition::Consume);
    EXPECT_EQ(loop.on_event({LoopEvent::Kind::Pointer}), EventDisposition::Dispatch);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(EventLoopTest, AWebViewThatCannotBeCreatedIsFatal) {
    platform.fail_web_view = true;
    // The statement runs in a child process, which must end by itself with this text on standard
    // error. A failed setup therefore stops the program instead of coming back from run as an
    // error.
    EXPECT_DEATH(
        {
            EventLoop loop(*app, platform);
            (void)loop.run();
        },
        "Failed to setup app: no engine");
}

}  // namespace
}  // namespace torvanel
