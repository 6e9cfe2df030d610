// The event loop of a platform backend and the windows it makes, as the core sees them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/window.h"
#include "util/result.h"

namespace torvanel::platform {

// An input or window event, as much of it as the core's hook may judge.
struct LoopEvent {
    enum class Kind { Key, Pointer, Scroll, Touch, Focus, Window, Other };
    Kind kind = Kind::Other;
};

enum class EventDisposition { Dispatch, Consume };

// The core's side of the event loop. Called on the main thread.
class EventLoopDelegate {
public:
    virtual ~EventLoopDelegate() = default;

    // The first event of the loop: the place to create windows.
    virtual void on_ready() = 0;

    // Offered every event before the toolkit dispatches it; Consume drops it.
    [[nodiscard]] virtual EventDisposition on_event(const LoopEvent& /*event*/) {
        return EventDisposition::Dispatch;
    }
};

struct LoopOptions {
    // Names the program to the desktop: the window class and the application id.
    std::string application_id;
    std::string application_name;
    // The reverse-domain identifier that makes the program one instance per profile (the
    // profile folder of that name); a second start hands over to the first and ends. Empty: no
    // such check.
    std::string unique_id;
};

// One per process, made and used on the main thread.
class Platform {
public:
    virtual ~Platform() = default;

    // Runs the loop on the calling thread until quit(). An error means the loop could not start
    // (no display, say); on_ready has not been called then. When another instance of the
    // program already runs, it is brought to the front and run() returns at once, without an
    // error and without on_ready.
    [[nodiscard]] virtual Result<> run(const LoopOptions& options, EventLoopDelegate& delegate) = 0;

    // Ends run() once the current event has been handled.
    virtual void quit() = 0;

    // A new window, owned by the platform. |delegate| must outlive it.
    [[nodiscard]] virtual Result<Window*> create_window(const WindowOptions& options,
                                                        WindowDelegate& delegate) = 0;

    // Any thread: runs |task| on the main loop, tasks in the order they were posted.
    virtual void post(std::function<void()> task) = 0;

    // Main thread: runs |task| on the main loop once |delay| has passed.
    virtual void post_delayed(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// Made by the one backend linked into the program.
[[nodiscard]] std::unique_ptr<Platform> create_platform();

}  // namespace torvanel::platform
