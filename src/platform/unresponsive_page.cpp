/*
 * Two fields, the start of the current wait and the bar's state, carry everything: reports and
 * choices change them, and only check() shows the bar, by the time it is given.
 */
#include "platform/unresponsive_page.h"

namespace torvanel::platform {

UnresponsivePage::Bar UnresponsivePage::on_responsive(bool responsive, Clock::time_point now) {
    if (responsive) {
        m_waiting_since.reset();
        m_bar = Bar::Hidden;
    } else if (!m_waiting_since) {
        // Only the first report starts the wait: with reports at 0 s and 8 s, the bar is still due
        // at 10 s.
        m_waiting_since = now;
    }
    return check(now);
}

UnresponsivePage::Bar UnresponsivePage::on_wait(Clock::time_point now) {
    // With no wait under way, none is started.
    if (m_waiting_since) {
        m_waiting_since = now;
    }
    m_bar = Bar::Hidden;
    return m_bar;
}

UnresponsivePage::Bar UnresponsivePage::on_reload() {
    m_waiting_since.reset();
    m_bar = Bar::Hidden;
    return m_bar;
}

UnresponsivePage::Bar UnresponsivePage::check(Clock::time_point now) {
    if (m_waiting_since && now - *m_waiting_since >= patience) {
        m_bar = Bar::Shown;
    }
    return m_bar;
}

std::optional<UnresponsivePage::Clock::time_point> UnresponsivePage::next_check() const {
    if (!m_waiting_since || m_bar == Bar::Shown) {
        return std::nullopt;
    }
    return *m_waiting_since + patience;
}

}  // namespace torvanel::platform
