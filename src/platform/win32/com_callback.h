// A WebView2 completion or event handler made from a lambda: the SDK's handler interfaces each
// have one Invoke method, and this implements any of them. Loop thread only.
#pragma once

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

namespace torvanel::platform::win32 {

// COM objects delete themselves in Release through their own type, so the interface's missing
// virtual destructor is never relied upon.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface, typename... Args>
class ComCallback final : public Interface {
public:
    explicit ComCallback(std::function<HRESULT(Args...)> body) : m_body(std::move(body)) {}
    virtual ~ComCallback() = default;

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_body(args...); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // The engine only asks for IUnknown or the interface it was handed.
        if (iid == IID_IUnknown || iid == interface_id) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        auto left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    static inline IID interface_id{};

private:
    std::function<HRESULT(Args...)> m_body;
    std::atomic<ULONG> m_references{1};
};

#pragma GCC diagnostic pop

namespace detail {
template <typename Method>
struct CallbackFor;
template <typename Interface, typename... Args>
struct CallbackFor<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
    using type = ComCallback<Interface, Args...>;
};
}  // namespace detail

// A new handler with one reference, which the caller hands to the SDK and then releases.
template <typename Interface, typename Body>
[[nodiscard]] Interface* make_callback(const IID& iid, Body body) {
    using Callback = typename detail::CallbackFor<decltype(&Interface::Invoke)>::type;
    Callback::interface_id = iid;
    return new Callback(std::move(body));
}

}  // namespace torvanel::platform::win32
