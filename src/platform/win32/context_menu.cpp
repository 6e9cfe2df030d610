#include "platform/win32/context_menu.h"

#include <string_view>
#include <utility>

#include "platform/win32/com_callback.h"
#include "platform/win32/com_ptr.h"

namespace torvanel::platform::win32 {
namespace {

using Items = ICoreWebView2ContextMenuItemCollection;
using Item = ICoreWebView2ContextMenuItem;

HRESULT item_at(Items& items, UINT32 index, ComPtr<Item>& item,
                COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND& kind) {
    HRESULT r = items.GetValueAtIndex(index, item.put());
    if (SUCCEEDED(r) && !item) {
        r = E_POINTER;
    }
    return FAILED(r) ? r : item->get_Kind(&kind);
}

// A separator left first, last or beside another one separates nothing.
HRESULT drop_stray_separators(Items& items) {
    UINT32 count = 0;
    if (HRESULT r = items.get_Count(&count); FAILED(r)) {
        return r;
    }
    bool after_entry = false;
    // The separator last seen after an entry, kept unless nothing but separators follows.
    bool pending = false;
    UINT32 pending_at = 0;
    for (UINT32 at = 0; at < count;) {
        ComPtr<Item> item;
        auto kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
        if (HRESULT r = item_at(items, at, item, kind); FAILED(r)) {
            return r;
        }
        if (kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
            after_entry = true;
            pending = false;
            ++at;
        } else if (!after_entry || pending) {
            if (HRESULT r = items.RemoveValueAtIndex(at); FAILED(r)) {
                return r;
            }
            --count;
        } else {
            pending = true;
            pending_at = at++;
        }
    }
    return pending ? items.RemoveValueAtIndex(pending_at) : S_OK;
}

HRESULT drop_from(Items& items) {
    UINT32 count = 0;
    if (HRESULT r = items.get_Count(&count); FAILED(r)) {
        return r;
    }
    bool dropped = false;
    // From the end, so that a removal leaves the entries still to be seen where they were.
    for (UINT32 at = count; at-- > 0;) {
        ComPtr<Item> item;
        auto kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
        if (HRESULT r = item_at(items, at, item, kind); FAILED(r)) {
            return r;
        }
        if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
            ComPtr<Items> children;
            HRESULT r = item->get_Children(children.put());
            if (SUCCEEDED(r) && children) {
                r = drop_from(*children.get());
            }
            if (FAILED(r)) {
                return r;
            }
            continue;
        }
        LPWSTR name = nullptr;
        HRESULT r = item->get_Name(&name);
        bool drop = SUCCEEDED(r) && name != nullptr && opens_a_new_window(name);
        CoTaskMemFree(name);
        if (FAILED(r)) {
            return r;
        }
        if (drop) {
            if (r = items.RemoveValueAtIndex(at); FAILED(r)) {
                return r;
            }
            dropped = true;
        }
    }
    return dropped ? drop_stray_separators(items) : S_OK;
}

}  // namespace

bool opens_a_new_window(std::wstring_view name) {
    // The engine names an entry by its English label in lower camel case, as in
    // "openLinkInNewWindow"; the image, frame, video and audio forms follow the same rule.
    return name.starts_with(L"open") && name.ends_with(L"InNewWindow");
}

HRESULT drop_new_window_entries(ICoreWebView2& webview, std::function<void(HRESULT)> on_failure) {
    auto webview11 =
        ComPtr<ICoreWebView2>::share(&webview).query<ICoreWebView2_11>(IID_ICoreWebView2_11);
    if (!webview11) {
        return S_OK;
    }
    auto* handler = make_callback<ICoreWebView2ContextMenuRequestedEventHandler>(
        IID_ICoreWebView2ContextMenuRequestedEventHandler,
        [on_failure = std::move(on_failure)](ICoreWebView2*,
                                             ICoreWebView2ContextMenuRequestedEventArgs* args) {
            ComPtr<Items> items;
            HRESULT r = args->get_MenuItems(items.put());
            if (SUCCEEDED(r) && items) {
                r = drop_from(*items.get());
            }
            if (FAILED(r)) {
                on_failure(r);
            }
            // Not handled: the engine shows the menu, as it now is.
            return S_OK;
        });
    EventRegistrationToken token{};
    HRESULT r = webview11->add_ContextMenuRequested(handler, &token);
    handler->Release();
    return r;
}

}  // namespace torvanel::platform::win32
