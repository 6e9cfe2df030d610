// A WebView2 completion or event handler made from a lambda: the SDK's handler interfaces each
// have one Invoke method, and this implements any of them. Loop thread only.
#pragma once

#include <functional>
#include <utility>

#include "platform/win32/com_object.h"

namespace torvanel::platform::win32 {

template <typename Interface, typename... Args>
class ComCallback final : public ComObject<Interface> {
public:
    ComCallback(const IID& iid, std::function<HRESULT(Args...)> body)
        : ComObject<Interface>(iid), m_body(std::move(body)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_body(args...); }

private:
    std::function<HRESULT(Args...)> m_body;
};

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
    return new Callback(iid, std::move(body));
}

}  // namespace torvanel::platform::win32
