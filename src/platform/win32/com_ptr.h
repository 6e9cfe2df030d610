// An owning pointer to a COM interface: one reference, released when it goes. Loop thread only,
// like the objects it points at.
#pragma once

#include <unknwn.h>

#include <utility>

namespace torvanel::platform::win32 {

template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : m_pointer(other.m_pointer) { add_ref(); }
    ComPtr(ComPtr&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller already holds.
    static ComPtr adopt(Interface* pointer) {
        ComPtr owned;
        owned.m_pointer = pointer;
        return owned;
    }
    // Takes a reference of its own.
    static ComPtr share(Interface* pointer) {
        ComPtr owned;
        owned.m_pointer = pointer;
        owned.add_ref();
        return owned;
    }

    void reset() {
        if (auto* pointer = std::exchange(m_pointer, nullptr)) {
            pointer->Release();
        }
    }
    // For an out-parameter: releases what is held and gives the slot.
    [[nodiscard]] Interface** put() {
        reset();
        return &m_pointer;
    }
    [[nodiscard]] Interface* get() const { return m_pointer; }
    Interface* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

    // The same object through another of its interfaces, or empty.
    template <typename Other>
    [[nodiscard]] ComPtr<Other> query(const IID& iid) const {
        ComPtr<Other> other;
        if (m_pointer != nullptr) {
            m_pointer->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
        }
        return other;
    }

private:
    void add_ref() {
        if (m_pointer != nullptr) {
            m_pointer->AddRef();
        }
    }
    Interface* m_pointer = nullptr;
};

}  // namespace torvanel::platform::win32
