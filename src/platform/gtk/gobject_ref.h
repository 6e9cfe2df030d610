// Owning references to GObjects, so that every ref taken at the edge is dropped exactly once.
#pragma once

#include <glib-object.h>

#include <utility>

namespace torvanel::platform::gtk {

template <typename T>
class GRef {
public:
    GRef() = default;
    GRef(const GRef& other) : m_ptr(other.m_ptr) { take_ref(); }
    GRef(GRef&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }
    ~GRef() { reset(); }

    // Takes over a reference the caller already owns (a "transfer full" result).
    [[nodiscard]] static GRef adopt(T* ptr) {
        GRef ref;
        ref.m_ptr = ptr;
        return ref;
    }
    // Takes a new reference of its own.
    [[nodiscard]] static GRef retain(T* ptr) {
        GRef ref;
        ref.m_ptr = ptr;
        ref.take_ref();
        return ref;
    }

    void reset() {
        if (auto* ptr = std::exchange(m_ptr, nullptr)) {
            g_object_unref(ptr);
        }
    }
    [[nodiscard]] T* get() const { return m_ptr; }
    [[nodiscard]] T* release() { return std::exchange(m_ptr, nullptr); }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    void take_ref() {
        if (m_ptr) {
            g_object_ref(m_ptr);
        }
    }
    T* m_ptr = nullptr;
};

}  // namespace torvanel::platform::gtk
