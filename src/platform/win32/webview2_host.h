// The web view of a window: a child window hosting a WebView2 controller. Made, used and
// destroyed on the loop thread; evaluate_script may be called from any thread. The engine's
// callbacks reach the host through a shared state that outlives neither the host nor its
// window, so a late answer after the host is gone is dropped.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/web_view.h"
#include "platform/win32/unresponsive_bar.h"
#include "util/result.h"

namespace torvanel::platform::win32 {

// Runs a task on the loop thread; callable from any thread.
using PostToLoop = std::function<void(std::function<void()>)>;

class WebView2Host final : public WebView {
public:
    struct State;

    // Creates the web view inside |parent| and loads the first page. Waits for the engine by
    // pumping the thread's messages. |on_closed| runs when the page or the window closes it.
    // The bar of a page that does not answer goes by |unresponsive_clock|.
    [[nodiscard]] static Result<std::unique_ptr<WebView2Host>> create(
        HWND parent, std::string window_label, const WebViewOptions& options,
        WebViewDelegate& delegate, PostToLoop post,
        UnresponsiveBar::Now unresponsive_clock = UnresponsivePage::Clock::now);
    ~WebView2Host() override;

    [[nodiscard]] const std::string& label() const override;
    [[nodiscard]] const std::string& window_label() const override;
    void evaluate_script(std::string script) override;
    void navigate(std::string_view url) override;
    void reload() override;

private:
    explicit WebView2Host(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

// The per-user folder the engine keeps its profile in: the local application data folder
// joined with |profile_name| and, when given, the relative |data_directory| below it.
[[nodiscard]] Result<std::wstring> user_data_folder(
    const std::string& profile_name, const std::optional<std::string>& data_directory);

}  // namespace torvanel::platform::win32
