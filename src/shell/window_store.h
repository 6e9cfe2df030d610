// The windows that exist, each with its label and web views. Main thread only.
#pragma once

#include <string_view>
#include <vector>

#include "platform/window.h"

namespace torvanel {

class WindowStore {
public:
    struct Entry {
        platform::Window* window = nullptr;
        std::vector<platform::WebView*> web_views;
    };

    void add(platform::Window& window);
    void add_web_view(platform::Window& window, platform::WebView& view);
    void remove_web_view(platform::WebView& view);
    // False when the window was not in the store.
    bool remove(platform::Window& window);

    [[nodiscard]] bool empty() const { return m_entries.empty(); }
    [[nodiscard]] std::vector<platform::Window*> windows() const;
    [[nodiscard]] platform::Window* find_window(std::string_view label) const;
    [[nodiscard]] platform::WebView* find_web_view(std::string_view label) const;

private:
    std::vector<Entry> m_entries;
};

}  // namespace torvanel
