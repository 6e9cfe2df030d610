#include "platform/win32/win32_platform.h"

#include <gtest/gtest.h>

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
        PostMessageW(nullptr, WM_KEYDOWN, 'A', 0);  // to the thread: the hook sees it first
        std::thread([this] {
            for (int i = 0; i < 3; ++i) {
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
    EXPECT_EQ(delegate.keys_consumed, 1);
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
