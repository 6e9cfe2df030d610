#include "shell/load_recovery.h"

#include <algorithm>
#include <cmath>

#include "shell/application.h"

namespace torvanel {

RetryBackOff::RetryBackOff(Random random, std::chrono::milliseconds initial,
                           std::chrono::milliseconds cap)
    : m_random(std::move(random)), m_initial(initial), m_cap(cap) {}

std::chrono::milliseconds RetryBackOff::next_delay() {
    // Doubling stops once the cap is reached, so the shift never overflows.
    auto base = m_initial;
    for (unsigned i = 0; i < m_attempts && base < m_cap; ++i) {
        base *= 2;
    }
    base = std::min(base, m_cap);
    ++m_attempts;
    double share = std::clamp(m_random(), 0.0, 1.0);
    auto half = base / 2;
    return half + std::chrono::milliseconds(static_cast<std::int64_t>(
                      std::floor(share * static_cast<double>((base - half).count()))));
}

std::string stand_by_page_url(bridge::LocalSchemeForm form) {
    return bridge::local_scheme_root(form, app_scheme);
}

LoadRecovery::LoadRecovery(std::string web_client_url, std::string stand_by_url,
                           RecoveryEnvironment environment, RecoveryTimings timings)
    : m_web_client_url(std::move(web_client_url)),
      m_stand_by_url(std::move(stand_by_url)),
      m_env(std::move(environment)),
      m_timings(timings),
      m_back_off(m_env.random, timings.first_retry, timings.longest_retry),
      m_self(std::make_shared<LoadRecovery*>(this)) {}

LoadRecovery::~LoadRecovery() {
    *m_self = nullptr;
}

void LoadRecovery::on_load_started(platform::WebView& view, std::string_view url) {
    m_view = &view;
    if (url == m_stand_by_url) {
        return;
    }
    m_stand_by_loading = false;
    switch (m_state) {
        case State::StandByWaiting:
            // Not one of ours: the user pressed "Réessayer" (or went elsewhere). A fresh start,
            // so a failure now waits the shortest time again.
            forget_pending_retry();
            m_back_off.reset();
            m_state = State::Loading;
            break;
        case State::ShowingPage:
            m_state = State::Loading;
            break;
        case State::Loading:
        case State::StandByRetrying:
            break;
    }
}

void LoadRecovery::on_load_committed(platform::WebView& view, std::string_view url) {
    m_view = &view;
    if (url == m_stand_by_url) {
        m_stand_by_on_screen = true;
        m_stand_by_loading = false;
        if (m_state != State::StandByWaiting) {
            // A page went to the stand-by page by itself: shown as any page, no retries.
            forget_pending_retry();
            m_state = State::ShowingPage;
            m_showing_since = m_env.now();
        } else if (m_retry_due) {
            retry_now();
        }
        return;
    }
    m_stand_by_on_screen = false;
    m_stand_by_loading = false;
    forget_pending_retry();
    m_state = State::ShowingPage;
    m_showing_since = m_env.now();
}

void LoadRecovery::on_load_failed(platform::WebView& view, const platform::LoadFailure& failure) {
    m_view = &view;
    // A retry that the engine gave up without a page is a failed retry: nothing else loads, and
    // without another one the stand-by page would wait for ever. Any other cancelled load was
    // replaced by a newer one (or stopped) and leaves what is on screen.
    if (failure.cause == platform::LoadFailure::Cause::Cancelled &&
        m_state != State::StandByRetrying) {
        return;
    }
    m_env.log("could not load " + failure.url + ": " + failure.error);
    if (failure.stage == platform::LoadFailure::Stage::AfterCommit) {
        m_stand_by_on_screen = false;
    }
    switch (m_state) {
        case State::StandByWaiting:
            // Only the stand-by page itself loads in this state; nothing better to show.
            m_stand_by_loading = false;
            if (m_retry_due) {
                retry_now();
            }
            return;
        case State::ShowingPage:
            restart_back_off_after_a_stable_page();
            break;
        case State::Loading:
        case State::StandByRetrying:
            break;
    }
    show_stand_by(view);
}

void LoadRecovery::on_web_process_ended(platform::WebView& view, std::string_view reason) {
    m_view = &view;
    m_stand_by_on_screen = false;
    m_stand_by_loading = false;
    std::string what = "the web content process ended (" + std::string(reason) + ")";
    switch (m_state) {
        case State::StandByWaiting:
            // The retry brings a new one, when it is due; starting one now could loop with a
            // process that cannot start at all.
            m_env.log(what + "; the next retry starts a new one");
            if (m_retry_due) {
                retry_now();
            }
            return;
        case State::StandByRetrying:
            m_env.log(what + " while retrying the web client");
            show_stand_by(view);
            return;
        case State::ShowingPage:
            restart_back_off_after_a_stable_page();
            break;
        case State::Loading:
            break;
    }
    auto now = m_env.now();
    if (m_last_crash_reload && now - *m_last_crash_reload < m_timings.crash_loop_window) {
        m_env.log(what + " again soon after a reload; showing the stand-by page");
        show_stand_by(view);
        return;
    }
    m_env.log(what + "; reloading");
    m_last_crash_reload = now;
    m_state = State::Loading;
    view.reload();
}

void LoadRecovery::on_network_available(platform::WebView& view) {
    m_view = &view;
    if (m_state == State::StandByWaiting) {
        retry_now();
    }
}

void LoadRecovery::on_closed() {
    forget_pending_retry();
    m_view = nullptr;
}

void LoadRecovery::show_stand_by(platform::WebView& view) {
    m_state = State::StandByWaiting;
    // A load that failed before its commit leaves the page before it on screen: when that is
    // the stand-by page already, loading it again would only flicker.
    if (!m_stand_by_on_screen) {
        m_stand_by_loading = true;
        view.navigate(m_stand_by_url);
    }
    schedule_retry();
}

void LoadRecovery::schedule_retry() {
    forget_pending_retry();
    run_later(m_back_off.next_delay(), &LoadRecovery::retry_when_stand_by_shows);
}

void LoadRecovery::run_later(std::chrono::milliseconds delay, void (LoadRecovery::*step)()) {
    // Dropped when the recovery is gone or has moved on (a newer retry, a page that came).
    m_env.post_delayed(
        delay, [self = std::weak_ptr(m_self), generation = m_retry_generation, step] {
            auto alive = self.lock();
            if (alive && *alive != nullptr && (*alive)->m_retry_generation == generation &&
                (*alive)->m_state == State::StandByWaiting) {
                ((*alive)->*step)();
            }
        });
}

void LoadRecovery::retry_when_stand_by_shows() {
    if (!m_stand_by_loading) {
        retry_now();
        return;
    }
    m_retry_due = true;
    run_later(m_timings.stand_by_grace, &LoadRecovery::retry_now);
}

void LoadRecovery::retry_now() {
    forget_pending_retry();
    if (m_view == nullptr) {
        return;
    }
    m_state = State::StandByRetrying;
    m_view->navigate(m_web_client_url);
}

void LoadRecovery::restart_back_off_after_a_stable_page() {
    if (m_env.now() - m_showing_since >= m_timings.stable_period) {
        m_back_off.reset();
    }
}

}  // namespace torvanel
