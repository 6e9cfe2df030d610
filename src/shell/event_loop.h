// The event loop's core: Ready creates the configured windows, closing the last window asks the
// application whether to exit, and the exit event lets every plug-in react. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "shell/shell_config.h"
#include "shell/web_view_routing.h"
#include "shell/window_store.h"

namespace torvanel {

class Application;

// Offered to the application when its last window is gone. |code| is absent after a close.
struct ExitRequest {
    std::optional<int> code;
};
enum class ExitAnswer { None, Prevent };
using ExitRequestHandler = std::function<ExitAnswer(const ExitRequest&)>;

// A hook in front of the toolkit's dispatch; Consume drops the event.
using EventHook = std::function<platform::EventDisposition(const platform::LoopEvent&)>;

class EventLoop final : public platform::EventLoopDelegate, public platform::WindowDelegate {
public:
    enum class State { Starting, Ready, Running, Exiting, Ended };

    // |application| and |platform| must outlive the loop.
    EventLoop(Application& application, platform::Platform& platform);
    ~EventLoop() override;

    // The program installs neither; both exist for the shell's own use and its tests.
    void set_exit_request_handler(ExitRequestHandler handler) {
        m_exit_handler = std::move(handler);
    }
    void set_event_hook(EventHook hook) { m_event_hook = std::move(hook); }

    // Runs until the loop ends, delivers the exit event and gives the exit code. A loop that
    // cannot start, or a window that cannot be created at Ready, is fatal.
    [[nodiscard]] int run();

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] const WindowStore& windows() const { return m_store; }

    void on_ready() override;
    [[nodiscard]] platform::EventDisposition on_event(const platform::LoopEvent& event) override;
    void on_close_requested(platform::Window& window) override;
    void on_destroyed(platform::Window& window) override;

private:
    [[nodiscard]] Result<> create_windows();
    [[nodiscard]] Result<> create_window(const WindowSettings& settings);
    [[nodiscard]] RecoveryEnvironment recovery_environment();
    void deliver_exit_event();

    Application& m_application;
    platform::Platform& m_platform;
    WindowStore m_store;
    std::vector<std::unique_ptr<WebViewRouter>> m_routers;
    ExitRequestHandler m_exit_handler;
    EventHook m_event_hook;
    State m_state = State::Starting;
    int m_exit_code = 0;
};

// Flushes standard output once and ends the process with |code|; nothing else runs.
[[noreturn]] void exit_process(int code);

}  // namespace torvanel
