/*
 * Passes tasks from any thread to the main loop through a locked queue, which a single idle source
 * empties before removing itself.
 */
#include "platform/gtk/main_queue.h"

#include <glib.h>

#include <deque>
#include <mutex>

namespace torvanel::platform::gtk {
namespace {

struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool scheduled = false;
};

Queue& queue() {
    static Queue instance;
    return instance;
}

gboolean drain(gpointer) {
    auto& q = queue();
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(q.mutex);
            if (q.tasks.empty()) {
                // Cleared under the lock that saw the queue empty; otherwise a task posted in
                // between would find scheduled still true and wait with no source to run it.
                q.scheduled = false;
                return G_SOURCE_REMOVE;
            }
            task = std::move(q.tasks.front());
            q.tasks.pop_front();
        }
        // Runs unlocked, because a task may itself post and one thread cannot lock a std::mutex
        // twice.
        task();
    }
}

}  // namespace

void post_to_main(std::function<void()> task) {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    q.tasks.push_back(std::move(task));
    // One idle source drains the queue, so tasks keep their order whatever thread posted them.
    if (!q.scheduled) {
        q.scheduled = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
    }
}

void run_now_on_main_or_post(std::function<void()> task) {
    {
        auto& q = queue();
        std::unique_lock lock(q.mutex);
        if (q.tasks.empty() && g_main_context_is_owner(g_main_context_default())) {
            // Released first for the same reason as in drain.
            lock.unlock();
            task();
            return;
        }
    }
    post_to_main(std::move(task));
}

}  // namespace torvanel::platform::gtk
