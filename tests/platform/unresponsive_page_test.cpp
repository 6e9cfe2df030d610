#include "platform/unresponsive_page.h"

#include <gtest/gtest.h>

namespace torvanel::platform {
namespace {

using Bar = UnresponsivePage::Bar;
using namespace std::chrono_literals;

class UnresponsivePageTest : public ::testing::Test {
protected:
    UnresponsivePage::Clock::time_point at(std::chrono::milliseconds since_start) const {
        return m_start + since_start;
    }
    UnresponsivePage::Clock::time_point m_start{};
    UnresponsivePage page;
};

TEST_F(UnresponsivePageTest, OfferedAfterTenSilentSecondsAndGoneWhenThePageAnswers) {
    EXPECT_EQ(page.on_responsive(false, at(0s)), Bar::Hidden);
    EXPECT_EQ(page.next_check(), at(10s));
    EXPECT_EQ(page.check(at(9999ms)), Bar::Hidden);
    // A repeated report does not restart the wait.
    EXPECT_EQ(page.on_responsive(false, at(5s)), Bar::Hidden);
    EXPECT_EQ(page.check(at(10s)), Bar::Shown);
    EXPECT_EQ(page.next_check(), std::nullopt);
    EXPECT_EQ(page.on_responsive(true, at(12s)), Bar::Hidden);
    EXPECT_EQ(page.check(at(60s)), Bar::Hidden);
    EXPECT_EQ(page.next_check(), std::nullopt);

    // A page that answers again before the time is up never sees the bar.
    page.on_responsive(false, at(100s));
    EXPECT_EQ(page.on_responsive(true, at(109s)), Bar::Hidden);
    EXPECT_EQ(page.check(at(111s)), Bar::Hidden);
}

TEST_F(UnresponsivePageTest, WaitGivesThePageTenMoreSecondsAndReloadStartsAfresh) {
    page.on_responsive(false, at(0s));
    ASSERT_EQ(page.check(at(10s)), Bar::Shown);
    EXPECT_EQ(page.on_wait(at(11s)), Bar::Hidden);
    EXPECT_EQ(page.check(at(20s)), Bar::Hidden);
    EXPECT_EQ(page.next_check(), at(21s));
    EXPECT_EQ(page.check(at(21s)), Bar::Shown);

    EXPECT_EQ(page.on_reload(), Bar::Hidden);
    EXPECT_EQ(page.check(at(40s)), Bar::Hidden);
    EXPECT_EQ(page.next_check(), std::nullopt);
    // The new process stops answering too: a wait of its own.
    page.on_responsive(false, at(50s));
    EXPECT_EQ(page.check(at(59s)), Bar::Hidden);
    EXPECT_EQ(page.check(at(60s)), Bar::Shown);

    // "Wait" on a page that has answered meanwhile changes nothing.
    page.on_responsive(true, at(61s));
    EXPECT_EQ(page.on_wait(at(62s)), Bar::Hidden);
    EXPECT_EQ(page.next_check(), std::nullopt);
}

}  // namespace
}  // namespace torvanel::platform
