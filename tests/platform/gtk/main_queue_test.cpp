#include "platform/gtk/main_queue.h"

#include <glib.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace torvanel::platform::gtk {
namespace {

void iterate_until(const std::vector<int>& ran, std::size_t count) {
    while (ran.size() < count) {
        g_main_context_iteration(g_main_context_default(), TRUE);
    }
}

// Callers rely on a posted task running after they return (a window is freed only once its
// destroy handler is over); only the answer path may run at once, and only in order.
TEST(MainQueue, PostAlwaysDefersAndOnlyTheNamedCallRunsAtOnce) {
    auto* context = g_main_context_default();
    ASSERT_TRUE(g_main_context_acquire(context));
    std::vector<int> ran;

    post_to_main([&] { ran.push_back(1); });
    EXPECT_TRUE(ran.empty()) << "posted on the main thread with nothing queued";
    run_now_on_main_or_post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty()) << "ran ahead of a queued task";
    iterate_until(ran, 2);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    run_now_on_main_or_post([&] { ran.push_back(3); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    std::thread([&] { run_now_on_main_or_post([&] { ran.push_back(4); }); }).join();
    EXPECT_EQ(ran.size(), 3u) << "ran on another thread";
    iterate_until(ran, 4);
    EXPECT_EQ(ran.back(), 4);
    g_main_context_release(context);
}

}  // namespace
}  // namespace torvanel::platform::gtk
