// The GTK main loop and its windows. One per process, on the main thread.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "platform/gtk/gtk_window.h"
#include "platform/platform.h"

namespace torvanel::platform::gtk {

class GtkPlatform final : public Platform {
public:
    GtkPlatform() = default;
    ~GtkPlatform() override;

    [[nodiscard]] Result<> run(const LoopOptions& options, EventLoopDelegate& delegate) override;
    void quit() override;
    [[nodiscard]] Result<Window*> create_window(const WindowOptions& options,
                                                WindowDelegate& delegate) override;
    void post(std::function<void()> task) override;

private:
    static void handle_event(GdkEvent* event, gpointer self);

    EventLoopDelegate* m_delegate = nullptr;
    std::vector<std::unique_ptr<GtkShellWindow>> m_windows;
    bool m_running = false;
    bool m_quit_requested = false;
};

}  // namespace torvanel::platform::gtk
