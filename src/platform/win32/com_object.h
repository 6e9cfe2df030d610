// The IUnknown half of a COM object of ours that implements one interface: one reference when
// made, deleted through its own type when the last one goes, so the interface's missing virtual
// destructor is never relied upon.
#pragma once

#include <unknwn.h>

#include <atomic>

namespace torvanel::platform::win32 {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename Interface>
class ComObject : public Interface {
public:
    // |iid| names Interface; QueryInterface answers for it and for IUnknown.
    explicit ComObject(const IID& iid) : m_iid(iid) {}
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == m_iid) {
            *out = static_cast<Interface*>(this);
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

private:
    IID m_iid;
    std::atomic<ULONG> m_references{1};
};
#pragma GCC diagnostic pop

}  // namespace torvanel::platform::win32
