#include "shell/load_recovery.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "content/app_scheme.h"
#include "shell/application.h"
#include "shell/web_view_routing.h"

namespace torvanel {
namespace {

using namespace std::chrono_literals;
using platform::LoadFailure;
using State = LoadRecovery::State;

constexpr char web_client[] = "https://app.torvanel.test";

// Records what the recovery asks of the web view.
class FakeWebView final : public platform::WebView {
public:
    const std::string& label() const override { return m_label; }
    const std::string& window_label() const override { return m_label; }
    void evaluate_script(std::string) override {}
    void navigate(std::string_view url) override {
        actions.push_back("navigate " + std::string(url));
    }
    void reload() override { actions.push_back("reload"); }

    std::vector<std::string> take() { return std::exchange(actions, {}); }

    std::vector<std::string> actions;

private:
    std::string m_label = "main";
};

// A clock that moves only when told, and the delayed tasks that come due as it moves.
class FakeTime {
public:
    using Clock = RecoveryEnvironment::Clock;

    RecoveryEnvironment environment(std::vector<std::string>& log) {
        return {
            .now = [this] { return m_now; },
            .random = [this] { return random; },
            .post_delayed =
                [this](std::chrono::milliseconds delay, std::function<void()> task) {
                    delays.push_back(delay);
                    m_due.emplace(m_now + delay, std::move(task));
                },
            .log = [&log](std::string_view line) { log.emplace_back(line); },
        };
    }

    // Moves the clock on, running each task that comes due on the way.
    void advance(std::chrono::milliseconds by) {
        auto end = m_now + by;
        while (!m_due.empty() && m_due.begin()->first <= end) {
            auto first = m_due.begin();
            m_now = first->first;
            auto task = std::move(first->second);
            m_due.erase(first);
            task();
        }
        m_now = end;
    }

    [[nodiscard]] std::size_t pending() const { return m_due.size(); }

    double random = 0.0;
    std::vector<std::chrono::milliseconds> delays;

private:
    Clock::time_point m_now{};
    std::multimap<Clock::time_point, std::function<void()>> m_due;
};

LoadFailure refused(std::string url = web_client,
                    LoadFailure::Stage stage = LoadFailure::Stage::BeforeCommit) {
    return {std::move(url), "Could not connect: Connection refused", stage};
}

LoadFailure cancelled(std::string url = web_client) {
    return {std::move(url), "Operation was cancelled", LoadFailure::Stage::BeforeCommit,
            LoadFailure::Cause::Cancelled};
}

// Every case runs with the stand-by page at each system's address: Linux serves it on a scheme
// of its own, Windows on a pseudo-host of http, and the web view reports loads in that form.
class LoadRecoveryTest : public ::testing::TestWithParam<bridge::LocalSchemeForm> {
protected:
    LoadRecoveryTest() : recovery(web_client, stand_by, time.environment(log)) {}

    // The web client's first load fails: the stand-by page comes and a retry is scheduled.
    void fail_first_load() {
        recovery.on_load_started(view, web_client);
        recovery.on_load_failed(view, refused());
        ASSERT_EQ(view.take(), std::vector<std::string>{navigate_to_stand_by});
        recovery.on_load_started(view, stand_by);
        recovery.on_load_committed(view, stand_by);
        ASSERT_EQ(recovery.state(), State::StandByWaiting);
    }

    // The web client loads and shows.
    void show_web_client() {
        recovery.on_load_started(view, web_client);
        recovery.on_load_committed(view, web_client);
        ASSERT_EQ(recovery.state(), State::ShowingPage);
    }

    const std::string stand_by = stand_by_page_url(GetParam());
    const std::string navigate_to_stand_by = "navigate " + stand_by;
    FakeTime time;
    std::vector<std::string> log;
    FakeWebView view;
    LoadRecovery recovery;
};

INSTANTIATE_TEST_SUITE_P(SchemeForms, LoadRecoveryTest,
                         ::testing::Values(bridge::LocalSchemeForm::OwnScheme,
                                           bridge::LocalSchemeForm::HttpPseudoHost),
                         [](const auto& form) {
                             return form.param == bridge::LocalSchemeForm::OwnScheme
                                        ? "OwnScheme"
                                        : "HttpPseudoHost";
                         });

TEST(StandByPage, LivesAtEachSystemsAddressOfTheAppScheme) {
    EXPECT_EQ(stand_by_page_url(bridge::LocalSchemeForm::OwnScheme), "kaveo://localhost/");
    EXPECT_EQ(stand_by_page_url(bridge::LocalSchemeForm::HttpPseudoHost),
              "http://kaveo.localhost/");
}

TEST(RetryBackOff, DoublesFromTwoSecondsToSixtyWithJitterInTheUpperHalf) {
    struct Case {
        double random;
        std::vector<long> waits_ms;
    };
    for (const auto& c : {
             Case{0.0, {1000, 2000, 4000, 8000, 16000, 30000, 30000}},
             Case{0.5, {1500, 3000, 6000, 12000, 24000, 45000, 45000}},
             Case{0.9999, {1999, 3999, 7999, 15999, 31998, 59997, 59997}},
         }) {
        RetryBackOff back_off([&] { return c.random; }, 2s, 60s);
        std::vector<long> waits;
        for (std::size_t i = 0; i < c.waits_ms.size(); ++i) {
            waits.push_back(static_cast<long>(back_off.next_delay().count()));
        }
        EXPECT_EQ(waits, c.waits_ms) << "random " << c.random;
        back_off.reset();
        EXPECT_EQ(back_off.next_delay().count(), c.waits_ms.front());
    }
}

TEST(RetryBackOff, StaysAtTheCapHoweverLongItFails) {
    RetryBackOff back_off([] { return 0.9999; }, 2s, 60s);
    for (int i = 0; i < 200; ++i) {
        auto wait = back_off.next_delay();
        ASSERT_GE(wait, 1s);
        ASSERT_LT(wait, 60s);
    }
}

TEST_P(LoadRecoveryTest, FailedLoadShowsTheStandByPageAndRetriesUntilTheWebClientComes) {
    fail_first_load();
    EXPECT_EQ(log, std::vector<std::string>{"could not load https://app.torvanel.test: Could "
                                            "not connect: Connection refused"});
    EXPECT_EQ(time.delays, std::vector<std::chrono::milliseconds>{1000ms});

    time.advance(999ms);
    EXPECT_TRUE(view.take().empty());
    time.advance(1ms);
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});
    EXPECT_EQ(recovery.state(), State::StandByRetrying);

    // The retry fails before anything arrives: the stand-by page is still on screen, so it is
    // not loaded again, and the next wait is twice as long.
    recovery.on_load_started(view, web_client);
    recovery.on_load_failed(view, refused());
    EXPECT_TRUE(view.take().empty());
    EXPECT_EQ(recovery.state(), State::StandByWaiting);
    EXPECT_EQ(time.delays.back(), 2000ms);

    time.advance(2s);
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});
    show_web_client();
    // No retry loop while the web client shows.
    time.advance(10min);
    EXPECT_TRUE(view.take().empty());
    EXPECT_EQ(log.size(), 2u);
}

TEST_P(LoadRecoveryTest, ARetryTheEngineGivesUpWithoutAPageIsAFailedRetry) {
    // WebKit now and then ends a retry whose certificate it refused as cancelled, without its
    // TLS report: the retries must go on all the same.
    fail_first_load();
    time.advance(1s);
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});
    recovery.on_load_started(view, web_client);
    recovery.on_load_failed(view, cancelled());
    EXPECT_EQ(recovery.state(), State::StandByWaiting);
    EXPECT_TRUE(view.take().empty());
    EXPECT_EQ(time.delays.back(), 2000ms);
    EXPECT_EQ(log.back(), "could not load https://app.torvanel.test: Operation was cancelled");
    time.advance(2s);
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});

    // Anywhere else a cancelled load is one that a newer load replaced: nothing happens.
    show_web_client();
    const auto lines = log.size();
    recovery.on_load_started(view, "https://app.torvanel.test/next");
    recovery.on_load_failed(view, cancelled());
    recovery.on_load_failed(view, cancelled("https://app.torvanel.test/next"));
    EXPECT_EQ(recovery.state(), State::Loading);
    EXPECT_TRUE(view.take().empty());
    EXPECT_EQ(time.pending(), 0u);
    EXPECT_EQ(log.size(), lines);
}

TEST_P(LoadRecoveryTest, RetryDueBeforeTheStandByPageShowsWaitsForIt) {
    // A slow machine: the stand-by page has not arrived when the retry comes due. Starting the
    // retry would cancel it and leave the window empty.
    recovery.on_load_started(view, web_client);
    recovery.on_load_failed(view, refused());
    EXPECT_EQ(view.take(), std::vector<std::string>{navigate_to_stand_by});
    time.advance(5s);
    EXPECT_TRUE(view.take().empty());
    recovery.on_load_started(view, stand_by);
    recovery.on_load_committed(view, stand_by);
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});

    // When the stand-by page cannot come at all (its process ends), the retry goes ahead.
    recovery.on_load_failed(view, refused(web_client, LoadFailure::Stage::AfterCommit));
    EXPECT_EQ(view.take(), std::vector<std::string>{navigate_to_stand_by});
    time.advance(5s);
    recovery.on_web_process_ended(view, "crashed");
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});

    // Nor does the retry wait for ever on a stand-by page that never says it arrived.
    recovery.on_load_failed(view, refused(web_client, LoadFailure::Stage::AfterCommit));
    EXPECT_EQ(view.take(), std::vector<std::string>{navigate_to_stand_by});
    time.advance(time.delays.back() + 9999ms);
    EXPECT_TRUE(view.take().empty());
    time.advance(1ms);
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});
}

TEST_P(LoadRecoveryTest, FailureAfterTheCommitLoadsTheStandByPage) {
    show_web_client();
    recovery.on_load_started(view, "https://elsewhere.test/");
    recovery.on_load_failed(view, refused("https://elsewhere.test/"));
    EXPECT_EQ(view.take(), std::vector<std::string>{navigate_to_stand_by});
    recovery.on_load_committed(view, stand_by);

    time.advance(1s);
    recovery.on_load_started(view, web_client);
    recovery.on_load_committed(view, web_client);
    // The document came but stopped half way: the stand-by page replaces it.
    recovery.on_load_failed(view, refused(web_client, LoadFailure::Stage::AfterCommit));
    EXPECT_EQ(view.take(), (std::vector<std::string>{"navigate https://app.torvanel.test",
                                                     navigate_to_stand_by}));
}

TEST_P(LoadRecoveryTest, NetworkComingBackRetriesAtOnceOnlyWhileWaiting) {
    fail_first_load();
    time.advance(1s);
    recovery.on_load_failed(view, refused());
    view.take();
    ASSERT_EQ(time.delays.back(), 2000ms);

    recovery.on_network_available(view);
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});
    // The retry scheduled before does not load a second time.
    show_web_client();
    time.advance(5s);
    recovery.on_network_available(view);
    EXPECT_TRUE(view.take().empty());
}

TEST_P(LoadRecoveryTest, RetryButtonStartsTheBackOffAgain) {
    fail_first_load();
    for (int i = 0; i < 4; ++i) {
        time.advance(time.delays.back());
        recovery.on_load_failed(view, refused());
    }
    view.take();
    ASSERT_EQ(time.delays.back(), 16000ms);

    // "Réessayer" navigates to the web client from the page: a load the recovery did not start.
    recovery.on_load_started(view, web_client);
    EXPECT_EQ(recovery.state(), State::Loading);
    recovery.on_load_failed(view, refused());
    EXPECT_EQ(time.delays.back(), 1000ms);
    EXPECT_TRUE(view.take().empty());
    time.advance(1s);
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});
    // The retry due at 16 s was dropped by the button.
    time.advance(20s);
    EXPECT_TRUE(view.take().empty());
    EXPECT_EQ(time.pending(), 0u);
}

TEST_P(LoadRecoveryTest, WebProcessEndReloadsOnceThenTheStandByPageStopsTheCrashLoop) {
    show_web_client();
    time.advance(5min);
    recovery.on_web_process_ended(view, "crashed");
    EXPECT_EQ(view.take(), std::vector<std::string>{"reload"});
    EXPECT_EQ(log.back(), "the web content process ended (crashed); reloading");
    show_web_client();

    // Again within 30 s of that reload: no second reload, the stand-by page and a retry.
    time.advance(29s);
    recovery.on_web_process_ended(view, "crashed");
    EXPECT_EQ(view.take(), std::vector<std::string>{navigate_to_stand_by});
    EXPECT_EQ(recovery.state(), State::StandByWaiting);
    recovery.on_load_committed(view, stand_by);
    time.advance(time.delays.back());
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});
    show_web_client();

    // More than 30 s after the last reload, an end is a single crash again.
    time.advance(31s);
    recovery.on_web_process_ended(view, "exceeded its memory limit");
    EXPECT_EQ(view.take(), std::vector<std::string>{"reload"});
}

TEST_P(LoadRecoveryTest, WebProcessEndOnTheStandByPageWaitsForTheRetry) {
    fail_first_load();
    recovery.on_web_process_ended(view, "crashed");
    EXPECT_TRUE(view.take().empty());
    EXPECT_EQ(recovery.state(), State::StandByWaiting);

    // The retry brings a new process; when that one ends too, the stand-by page is loaded
    // (the screen is empty now) and the wait grows.
    time.advance(1s);
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});
    recovery.on_web_process_ended(view, "crashed");
    EXPECT_EQ(view.take(), std::vector<std::string>{navigate_to_stand_by});
    EXPECT_EQ(time.delays.back(), 2000ms);
}

TEST_P(LoadRecoveryTest, APageThatStayedUpStartsTheBackOffAgain) {
    fail_first_load();
    time.advance(1s);
    recovery.on_load_failed(view, refused());
    time.advance(2s);
    show_web_client();

    // Failing soon after coming back continues the back-off...
    time.advance(29s);
    recovery.on_load_failed(view, refused(web_client, LoadFailure::Stage::AfterCommit));
    EXPECT_EQ(time.delays.back(), 4000ms);
    time.advance(4s);
    show_web_client();
    // ...failing after 30 s up starts it again.
    time.advance(30s);
    recovery.on_load_failed(view, refused(web_client, LoadFailure::Stage::AfterCommit));
    EXPECT_EQ(time.delays.back(), 1000ms);
}

TEST_P(LoadRecoveryTest, StandByPageOpenedByAPageIsShownWithoutRetries) {
    show_web_client();
    recovery.on_load_started(view, stand_by);
    recovery.on_load_committed(view, stand_by);
    EXPECT_EQ(recovery.state(), State::ShowingPage);
    time.advance(10min);
    EXPECT_TRUE(view.take().empty());
    EXPECT_TRUE(time.delays.empty());
}

TEST_P(LoadRecoveryTest, NothingHappensToAClosedView) {
    fail_first_load();
    recovery.on_closed();
    time.advance(1min);
    EXPECT_TRUE(view.take().empty());
}

TEST(LoadRecoveryRouting, TheRouterHandsLoadReportsToTheRecovery) {
    AppBuilder builder{"0123456789abcdefghij", "/* invoke */", {}};
    auto app = Application::build(std::move(builder), make_shell_context(), {});
    ASSERT_TRUE(app) << app.error().message;
    FakeTime time;
    std::vector<std::string> log;
    FakeWebView view;
    WebViewRouter router(
        **app, content::AppScheme(web_client), nullptr,
        std::make_unique<LoadRecovery>(web_client, "kaveo://localhost/", time.environment(log)));
    platform::WebViewDelegate& delegate = router;

    delegate.on_load_started(view, web_client);
    delegate.on_load_failed(view, refused());
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate kaveo://localhost/"});
    delegate.on_load_committed(view, "kaveo://localhost/");
    delegate.on_network_available(view);
    EXPECT_EQ(view.take(), std::vector<std::string>{"navigate https://app.torvanel.test"});
    delegate.on_load_committed(view, web_client);
    delegate.on_web_process_ended(view, "crashed");
    EXPECT_EQ(view.take(), std::vector<std::string>{"reload"});
    ASSERT_NE(router.recovery(), nullptr);
    EXPECT_EQ(router.recovery()->state(), State::Loading);
}

}  // namespace
}  // namespace torvanel
