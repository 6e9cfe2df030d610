// Keeps the window useful when the network or the engine fails: a failed load of the web
// client shows the embedded stand-by page and retries on a capped back-off, a web content
// process that ends is reloaded once, and one that keeps ending gives the stand-by page too.
// Main thread only; one per web view that loads the web client, owned by its router.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/page_platform.h"
#include "platform/web_view.h"

namespace torvanel {

// Capped exponential back-off with jitter. The n-th wait (from 0) is drawn from
// [base / 2, base], base = min(cap, initial * 2^n), so many windows that lost the same server
// do not come back at the same instant.
class RetryBackOff {
public:
    // Gives a number in [0, 1).
    using Random = std::function<double()>;

    RetryBackOff(Random random, std::chrono::milliseconds initial, std::chrono::milliseconds cap);

    // The wait before the next attempt; counts the attempt.
    [[nodiscard]] std::chrono::milliseconds next_delay();
    void reset() { m_attempts = 0; }
    [[nodiscard]] unsigned attempts() const { return m_attempts; }

private:
    Random m_random;
    std::chrono::milliseconds m_initial;
    std::chrono::milliseconds m_cap;
    unsigned m_attempts = 0;
};

struct RecoveryTimings {
    std::chrono::milliseconds first_retry{2000};
    std::chrono::milliseconds longest_retry{60000};
    // A web process that ends again this soon after the reload that followed its last end is
    // in a crash loop: the stand-by page is shown instead of another reload.
    std::chrono::milliseconds crash_loop_window{30000};
    // A page that stayed up this long before failing starts the back-off from the beginning.
    std::chrono::milliseconds stable_period{30000};
    // How long a retry that came due waits for the stand-by page to arrive before it goes ahead
    // all the same.
    std::chrono::milliseconds stand_by_grace{10000};
};

// What the recovery needs from around it, injected so tests can drive time and chance.
struct RecoveryEnvironment {
    using Clock = std::chrono::steady_clock;
    std::function<Clock::time_point()> now;
    RetryBackOff::Random random;
    // Runs the task on the main thread after the delay.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> post_delayed;
    // One line for the log (standard error), without its newline.
    std::function<void(std::string_view)> log;
};

// The stand-by page's address inside a web view whose local schemes take |form|.
[[nodiscard]] std::string stand_by_page_url(bridge::LocalSchemeForm form);

class LoadRecovery {
public:
    // Every state a user can see.
    enum class State {
        Loading,          // a page is loading, the one before it (or nothing) still shows
        ShowingPage,      // a page is on screen: the web client, or wherever it went
        StandByWaiting,   // the stand-by page after a failure, a retry is due later
        StandByRetrying,  // the stand-by page stays while the web client loads again
    };

    // |stand_by_url| is the stand-by page's address as the web view loads and reports it.
    LoadRecovery(std::string web_client_url, std::string stand_by_url,
                 RecoveryEnvironment environment, RecoveryTimings timings = {});
    LoadRecovery(const LoadRecovery&) = delete;
    LoadRecovery& operator=(const LoadRecovery&) = delete;
    ~LoadRecovery();

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] const RetryBackOff& back_off() const { return m_back_off; }

    // The web view's reports, as WebViewDelegate receives them.
    void on_load_started(platform::WebView& view, std::string_view url);
    void on_load_committed(platform::WebView& view, std::string_view url);
    void on_load_failed(platform::WebView& view, const platform::LoadFailure& failure);
    void on_web_process_ended(platform::WebView& view, std::string_view reason);
    void on_network_available(platform::WebView& view);
    // The view is gone: nothing more is done to it.
    void on_closed();

private:
    void show_stand_by(platform::WebView& view);
    void schedule_retry();
    void run_later(std::chrono::milliseconds delay, void (LoadRecovery::*step)());
    void retry_now();
    void retry_when_stand_by_shows();
    void forget_pending_retry() {
        ++m_retry_generation;
        m_retry_due = false;
    }
    void restart_back_off_after_a_stable_page();

    std::string m_web_client_url;
    std::string m_stand_by_url;
    RecoveryEnvironment m_env;
    RecoveryTimings m_timings;
    RetryBackOff m_back_off;
    State m_state = State::Loading;
    platform::WebView* m_view = nullptr;
    bool m_stand_by_on_screen = false;
    // The stand-by page is on its way; a retry that comes due meanwhile waits for it, since
    // starting the retry would cancel it and leave the window empty.
    bool m_stand_by_loading = false;
    bool m_retry_due = false;
    RecoveryEnvironment::Clock::time_point m_showing_since{};
    std::optional<RecoveryEnvironment::Clock::time_point> m_last_crash_reload;
    // A scheduled retry runs only while the generation it was scheduled under is current.
    unsigned m_retry_generation = 0;
    // Lets a scheduled retry know that this object is gone.
    std::shared_ptr<LoadRecovery*> m_self;
};

}  // namespace torvanel
