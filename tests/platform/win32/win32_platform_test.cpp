/*
 * Runs real Win32 message loops on the test's own thread and checks what the delegates see. Each
 * delegate queues its work in on_ready, when the loop is up, and records results in public fields
 * that the test reads after run returns. Since run blocks until quit, each delegate queues a task
 * that calls it. The last test needs no loop and checks only how message numbers are sorted into
 * kinds.
 */
#include "platform/win32/win32_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace torvanel::platform::win32 {
namespace {

// Posts work from other threads, consumes every key message, and quits from a posted task.
class Delegate final : public EventLoopDelegate {
public:
    explicit Delegate(Win32Platform& platform) : m_platform(platform) {}
    void on_ready() override {
        ++ready;
        // A null window means the calling thread's queue, so this must be sent from the loop's
        // thread and not from the worker below.
        PostMessageW(nullptr, WM_KEYDOWN, 'A', 0);  // to the thread: the hook sees it first
        // The join holds the loop's thread until everything is queued, so post must not wait for
        // its task to run.
        std::thread([this] {
            for (int i = 0; i < 3; ++i) {
                // i is copied, because the worker's loop is over when the task runs.
                m_platform.post([this, i] { order.push_back(i); });
            }
            m_platform.post([this] { m_platform.quit(); });
        }).join();
    }
    EventDisposition on_event(const LoopEvent& event) override {
        if (event.kind == LoopEvent::Kind::Key) {
            ++keys_consumed;
            return EventDisposition::Consume;
        }
        return EventDisposition::Dispatch;
    }
    int ready = 0;
    int keys_consumed = 0;
    std::vector<int> order;

private:
    Win32Platform& m_platform;
};

TEST(Win32Platform, ReadyFirstThenPostedTasksInOrderUntilQuit) {
    Win32Platform platform;
    Delegate delegate(platform);
    ASSERT_TRUE(platform.run({}, delegate));
    EXPECT_EQ(delegate.ready, 1);
    EXPECT_EQ(delegate.order, (std::vector<int>{0, 1, 2}));
    // One key press, and no WM_CHAR made from it, which would count as a Key event too.
    EXPECT_EQ(delegate.keys_consumed, 1);
}

// Delayed tasks run by their due time, not by the order they were posted, and never early.
class DelayedDelegate final : public EventLoopDelegate {
public:
    explicit DelayedDelegate(Win32Platform& platform) : m_platform(platform) {}
    void on_ready() override {
        using std::chrono::milliseconds;
        m_start = std::chrono::steady_clock::now();
        // Posted first but due last, so running in posting order would give 150, 0, 40. It also
        // quits, so the other two must have run by then.
        m_platform.post_delayed(milliseconds(150), [this] {
            order.push_back(150);
            waited = std::chrono::steady_clock::now() - m_start;
            m_platform.quit();
        });
        m_platform.post_delayed(milliseconds(0), [this] { order.push_back(0); });
        m_platform.post_delayed(milliseconds(40), [this] { order.push_back(40); });
    }
    std::vector<int> order;
    std::chrono::steady_clock::duration waited{};

private:
    Win32Platform& m_platform;
    std::chrono::steady_clock::time_point m_start;
};

TEST(Win32Platform, DelayedTasksRunOnceEachWhenDue) {
    Win32Platform platform;
    DelayedDelegate delegate(platform);
    ASSERT_TRUE(platform.run({}, delegate));
    EXPECT_EQ(delegate.order, (std::vector<int>{0, 40, 150}));
    EXPECT_GE(delegate.waited, std::chrono::milliseconds(140));  // timers may round down a tick
}

TEST(Win32Platform, SortsMessagesForTheHook) {
    EXPECT_EQ(loop_event_for(WM_KEYDOWN).kind, LoopEvent::Kind::Key);
    EXPECT_EQ(loop_event_for(WM_CHAR).kind, LoopEvent::Kind::Key);
    EXPECT_EQ(loop_event_for(WM_LBUTTONDOWN).kind, LoopEvent::Kind::Pointer);
    EXPECT_EQ(loop_event_for(WM_MOUSEWHEEL).kind, LoopEvent::Kind::Scroll);
    EXPECT_EQ(loop_event_for(WM_SETFOCUS).kind, LoopEvent::Kind::Focus);
    EXPECT_EQ(loop_event_for(WM_SIZE).kind, LoopEvent::Kind::Window);
    EXPECT_EQ(loop_event_for(WM_TIMER).kind, LoopEvent::Kind::Other);
}

}  // namespace
}  // namespace torvanel::platform::win32
