/*
 * Keeps raw pointers to windows and their web views in the order they were added, without owning
 * them. Lookups read labels through these pointers, so a window or view has to be removed before
 * it is destroyed.
 */
#include "shell/window_store.h"

#include <algorithm>

namespace torvanel {

void WindowStore::add(platform::Window& window) {
    m_entries.push_back({&window, {}});
}

void WindowStore::add_web_view(platform::Window& window, platform::WebView& view) {
    for (auto& entry : m_entries) {
        // A view whose window was not added first is silently dropped.
        if (entry.window == &window) {
            entry.web_views.push_back(&view);
        }
    }
}

void WindowStore::remove_web_view(platform::WebView& view) {
    for (auto& entry : m_entries) {
        std::erase(entry.web_views, &view);
    }
}

bool WindowStore::remove(platform::Window& window) {
    // Erasing the entry also forgets the window's web views.
    return std::erase_if(m_entries, [&](const Entry& e) { return e.window == &window; }) > 0;
}

std::vector<platform::Window*> WindowStore::windows() const {
    // Returns a copy, so the caller can remove windows while looping over it.
    std::vector<platform::Window*> windows;
    for (auto& entry : m_entries) {
        windows.push_back(entry.window);
    }
    return windows;
}

platform::Window* WindowStore::find_window(std::string_view label) const {
    for (auto& entry : m_entries) {
        // With duplicate labels, the window added first wins.
        if (entry.window->label() == label) {
            return entry.window;
        }
    }
    return nullptr;
}

platform::WebView* WindowStore::find_web_view(std::string_view label) const {
    for (auto& entry : m_entries) {
        for (auto* view : entry.web_views) {
            if (view->label() == label) {
                return view;
            }
        }
    }
    return nullptr;
}

}  // namespace torvanel
