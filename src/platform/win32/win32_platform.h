// The Win32 event loop: one per process, made and run on the main thread, which owns every
// window. post() may be called from any thread until the platform is destroyed.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_window.h"

namespace torvanel::platform::win32 {

// What the loop's hook sees of a message.
[[nodiscard]] LoopEvent loop_event_for(UINT message);

class Win32Platform final : public Platform {
public:
    Win32Platform();
    ~Win32Platform() override;

    [[nodiscard]] Result<> run(const LoopOptions& options, EventLoopDelegate& delegate) override;
    void quit() override;
    [[nodiscard]] Result<Window*> create_window(const WindowOptions& options,
                                                WindowDelegate& delegate) override;
    void post(std::function<void()> task) override;
    void post_delayed(std::chrono::milliseconds delay, std::function<void()> task) override;

private:
    static LRESULT CALLBACK message_window_procedure(HWND, UINT, WPARAM, LPARAM);
    void run_posted_tasks();
    void run_delayed_task(UINT_PTR timer);
    void forget_window(Win32Window& window);

    HWND m_message_window = nullptr;
    EventLoopDelegate* m_delegate = nullptr;
    bool m_quit = false;
    std::vector<std::unique_ptr<Win32Window>> m_windows;
    std::vector<std::unique_ptr<Win32Window>> m_gone;
    std::mutex m_tasks_mutex;
    std::deque<std::function<void()>> m_tasks;
    // Main thread only: one timer of the message window each.
    std::map<UINT_PTR, std::function<void()>> m_delayed_tasks;
    UINT_PTR m_last_timer = 0;
};

}  // namespace torvanel::platform::win32
