// The GTK main loop and its windows. One per process, on the main thread.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "platform/gtk/gobject_ref.h"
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
    void post_delayed(std::chrono::milliseconds delay, std::function<void()> task) override;

private:
    static void handle_event(GdkEvent* event, gpointer self);
    enum class Instance { First, Another };
    // Registers the program with the session bus under |unique_id|; Another when an instance
    // already runs, which has then been asked to come to the front.
    [[nodiscard]] Instance register_instance(const std::string& unique_id);

    EventLoopDelegate* m_delegate = nullptr;
    std::vector<std::unique_ptr<GtkShellWindow>> m_windows;
    // Also the default application, whose id the engine gives notifications. Released last, so
    // a new start cannot open the profile while this one still writes it out.
    GRef<GtkApplication> m_application;
    bool m_running = false;
    bool m_quit_requested = false;
};

}  // namespace torvanel::platform::gtk
