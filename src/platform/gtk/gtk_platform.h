// The GTK main loop and its windows. One per process, on the main thread.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "platform/gtk/desktop_bus.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/profile_lock.h"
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
    // Takes the profile of |unique_id|; Another when a process already has it, which has then
    // been asked to come to the front (or the user told that it runs).
    [[nodiscard]] Instance register_instance(const std::string& unique_id);
    // Closes every window as its close button would, then ends the loop.
    void end();

    EventLoopDelegate* m_delegate = nullptr;
    std::vector<std::unique_ptr<GtkShellWindow>> m_windows;
    // The default application, whose id the engine gives notifications.
    GRef<GtkApplication> m_application;
    std::unique_ptr<DesktopBus> m_bus;
    // Never released: the system drops it when the process has ended, after the engine's
    // helpers have written the profile out.
    std::unique_ptr<ProfileLock> m_profile_lock;
    bool m_running = false;
    bool m_quit_requested = false;
};

}  // namespace torvanel::platform::gtk
