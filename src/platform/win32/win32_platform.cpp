#include "platform/win32/win32_platform.h"

#include <ole2.h>

#include <algorithm>

#include "platform/win32/dpi_awareness.h"
#include "platform/win32/window_class.h"

namespace torvanel::platform::win32 {
namespace {

constexpr wchar_t message_window_class[] = L"Torvanel Message Window";
// The loop's private messages, on its hidden message window.
constexpr UINT run_tasks_message = WM_APP + 1;
constexpr UINT ready_message = WM_APP + 2;

}  // namespace

LoopEvent loop_event_for(UINT message) {
    using Kind = LoopEvent::Kind;
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) {
        return {Kind::Key};
    }
    // Tested before the mouse range: WM_MOUSEWHEEL (0x020A) lies between WM_MOUSEFIRST (0x0200)
    // and WM_MOUSELAST, so a scroll would otherwise come out as Pointer.
    if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
        return {Kind::Scroll};
    }
    if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
        (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK)) {
        return {Kind::Pointer};
    }
    if (message == WM_TOUCH || (message >= 0x0241 && message <= 0x0251)) {  // WM_POINTER*
        return {Kind::Touch};
    }
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_ACTIVATE) {
        return {Kind::Focus};
    }
    if (message == WM_SIZE || message == WM_MOVE || message == WM_CLOSE || message == WM_PAINT) {
        return {Kind::Window};
    }
    return {Kind::Other};
}

Win32Platform::Win32Platform() {
    // Once per process and before any window exists.
    static const auto awareness = make_process_dpi_aware(system_dpi_awareness_calls());
    (void)awareness;

    WNDCLASSEXW window_class{};
    window_class.lpszClassName = message_window_class;
    window_class.lpfnWndProc = message_window_procedure;
    // A failure is reported by run(), which cannot go on without the window.
    if (register_window_class(window_class)) {
        m_message_window =
            CreateWindowExW(0, message_window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(m_message_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
}

// Windows go while the message window still exists, so a post() during their teardown has a
// target. The pointer is cleared before DestroyWindow so that the messages it sends go to
// DefWindowProcW, not to an object being destroyed.
Win32Platform::~Win32Platform() {
    m_windows.clear();
    m_gone.clear();
    if (m_message_window != nullptr) {
        SetWindowLongPtrW(m_message_window, GWLP_USERDATA, 0);
        DestroyWindow(m_message_window);
    }
}

Result<> Win32Platform::run(const LoopOptions&, EventLoopDelegate& delegate) {
    if (m_message_window == nullptr) {
        return make_error("cannot create the loop's message window: error " +
                          std::to_string(GetLastError()));
    }
    // Windows, the web view and its engine are apartment-threaded COM on this thread; OLE on
    // top of it lets the web view take file drops.
    HRESULT com = OleInitialize(nullptr);
    // S_FALSE, for a thread already initialised, passes as success and needs the matching
    // OleUninitialize just the same.
    if (FAILED(com)) {
        return make_error("OleInitialize failed: HRESULT " +
                          std::to_string(static_cast<unsigned long>(com)));
    }
    m_delegate = &delegate;
    m_quit = false;
    // Posted, not called, so that on_ready runs from inside the loop; a quit() made there comes
    // after the reset of m_quit and holds.
    PostMessageW(m_message_window, ready_message, 0, 0);
    MSG message;
    while (!m_quit) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            break;  // WM_QUIT, or a loop that cannot go on
        }
        // The loop's own messages pass here too, as Other. Consume skips the dispatch, so the
        // message does not reach its window procedure.
        if (delegate.on_event(loop_event_for(message.message)) == EventDisposition::Consume) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        m_gone.clear();
    }
    m_delegate = nullptr;
    OleUninitialize();
    return {};
}

// The empty message wakes GetMessageW, which could otherwise block with m_quit already set. m_quit
// is a plain bool, so unlike post() this belongs on the loop's thread.
void Win32Platform::quit() {
    m_quit = true;
    PostMessageW(m_message_window, WM_NULL, 0, 0);
}

Result<Window*> Win32Platform::create_window(const WindowOptions& options,
                                             WindowDelegate& delegate) {
    auto window = Win32Window::create(
        options, delegate, [this](Win32Window& gone) { forget_window(gone); },
        [this](std::function<void()> task) { post(std::move(task)); });
    if (!window) {
        return tl::unexpected(window.error());
    }
    // The vector holds pointers, so the returned address survives its growth; the platform keeps
    // ownership.
    m_windows.push_back(std::move(*window));
    return m_windows.back().get();
}

void Win32Platform::forget_window(Win32Window& window) {
    // Freed after the current message: the window's own procedure is still on the stack.
    auto found = std::find_if(m_windows.begin(), m_windows.end(),
                              [&](const auto& owned) { return owned.get() == &window; });
    if (found != m_windows.end()) {
        m_gone.push_back(std::move(*found));
        m_windows.erase(found);
    }
}

void Win32Platform::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_tasks_mutex);
        m_tasks.push_back(std::move(task));
    }
    PostMessageW(m_message_window, run_tasks_message, 0, 0);
}

void Win32Platform::post_delayed(std::chrono::milliseconds delay, std::function<void()> task) {
    UINT_PTR timer = ++m_last_timer;
    // USER_TIMER_MINIMUM is 10 ms; a shorter delay waits that long, as posted work may anyway.
    auto milliseconds = static_cast<UINT>(std::clamp<std::chrono::milliseconds::rep>(
        delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    if (SetTimer(m_message_window, timer, milliseconds, nullptr) == 0) {
        post(std::move(task));  // no timer left: late is better than never
        return;
    }
    // Stored after SetTimer without a race: WM_TIMER arrives only through this thread's message
    // loop.
    m_delayed_tasks.emplace(timer, std::move(task));
}

void Win32Platform::run_delayed_task(UINT_PTR timer) {
    // System timers repeat until killed, so this makes the task run once. Its entry leaves the map
    // before the call, so the task can schedule another freely.
    KillTimer(m_message_window, timer);
    auto found = m_delayed_tasks.find(timer);
    if (found == m_delayed_tasks.end()) {
        return;
    }
    auto task = std::move(found->second);
    m_delayed_tasks.erase(found);
    task();
}

// Empties the queue in posting order, so one message may serve several posts and later ones find
// nothing. Each task runs outside the lock: it can call post() without deadlock, and what it adds
// runs in the same pass.
void Win32Platform::run_posted_tasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_tasks_mutex);
            if (m_tasks.empty()) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

LRESULT CALLBACK Win32Platform::message_window_procedure(HWND handle, UINT message, WPARAM wparam,
                                                         LPARAM lparam) {
    // Null while CreateWindowExW is still running and again once the destructor has cleared it.
    auto* platform = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (platform != nullptr) {
        if (message == run_tasks_message) {
            platform->run_posted_tasks();
            return 0;
        }
        if (message == WM_TIMER) {
            platform->run_delayed_task(static_cast<UINT_PTR>(wparam));
            return 0;
        }
        if (message == ready_message && platform->m_delegate != nullptr) {
            platform->m_delegate->on_ready();
            return 0;
        }
    }
    return DefWindowProcW(handle, message, wparam, lparam);
}

}  // namespace torvanel::platform::win32

// Call it on the thread that will call run(): the message window's messages go only to the thread
// that created it.
std::unique_ptr<torvanel::platform::Platform> torvanel::platform::create_platform() {
    return std::make_unique<win32::Win32Platform>();
}
