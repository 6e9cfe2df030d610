// When to offer the way out of a page whose web process has stopped answering: a bar with
// "Wait" and "Reload" once it has not answered for a while, gone by itself when it answers
// again. Pure: the backend reports the engine's responsiveness and the user's choice, shows
// the bar and sets a timer for the next check.
#pragma once

#include <chrono>
#include <optional>

namespace torvanel::platform {

// One per web view; used on the main thread.
class UnresponsivePage {
public:
    using Clock = std::chrono::steady_clock;
    // How long the page has not answered when the bar is offered, and again after "Wait".
    static constexpr std::chrono::seconds patience{10};

    enum class Bar { Hidden, Shown };

    // The engine's report that the web process answers again, or that it has not answered
    // since |now| (the backend takes off the time the engine waits before it says so).
    Bar on_responsive(bool responsive, Clock::time_point now);
    // "Wait": hidden, offered again if the page still does not answer after |patience| more.
    Bar on_wait(Clock::time_point now);
    // "Reload": hidden; the stuck process is ended and recovery brings a new one.
    Bar on_reload();
    // What the bar should be now; call it at next_check().
    Bar check(Clock::time_point now);

    [[nodiscard]] Bar bar() const { return m_bar; }
    // When check() may next change the bar, if it may.
    [[nodiscard]] std::optional<Clock::time_point> next_check() const;

private:
    // Since when the page has been waited for, while it does not answer.
    std::optional<Clock::time_point> m_waiting_since;
    Bar m_bar = Bar::Hidden;
};

}  // namespace torvanel::platform
