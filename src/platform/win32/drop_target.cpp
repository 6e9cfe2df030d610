/*
 * Answers OLE drag-and-drop for the web view's windows and turns it into file reports.
 * take_over_drops walks the windows below the host and puts a DropTarget in place of each
 * registered target. Entry settles what happens to a drag: one without files is refused, and the
 * over, leave and drop steps follow that decision through a shared flag. The paths are read on
 * entry and again on drop.
 */
#include "platform/win32/drop_target.h"

#include <shellapi.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/com_object.h"
#include "platform/win32/wide_text.h"

namespace torvanel::platform::win32 {
namespace {

// The paths of a drag that carries files, or none.
std::vector<std::string> dropped_paths(IDataObject* data) {
    std::vector<std::string> paths;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data == nullptr || FAILED(data->GetData(&format, &medium))) {
        return paths;
    }
    auto* drop = static_cast<HDROP>(medium.hGlobal);
    // With 0xFFFFFFFF as the index the call gives the number of files instead of a name.
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The length leaves out the terminating null, which the next call still writes: a path of
        // 12 characters needs room for 13 and is then cut back to 12.
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        paths.push_back(narrow(path));
    }
    ReleaseStgMedium(&medium);
    return paths;
}

class DropTarget final : public ComObject<IDropTarget> {
public:
    DropTarget(HWND client, DropReport report)
        : ComObject(IID_IDropTarget), m_client(client), m_report(std::move(report)) {}

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point,
                                        DWORD* effect) override {
        auto paths = dropped_paths(data);
        m_accepting = !paths.empty();
        *effect = m_accepting ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        if (m_accepting) {
            report(DragDropEvent::Kind::Enter, std::move(paths), point);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
        *effect = m_accepting ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        if (m_accepting) {
            report(DragDropEvent::Kind::Over, {}, point);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        if (std::exchange(m_accepting, false)) {
            m_report({DragDropEvent::Kind::Leave, {}, 0, 0});
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        auto paths =
            std::exchange(m_accepting, false) ? dropped_paths(data) : std::vector<std::string>{};
        *effect = paths.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
        if (!paths.empty()) {
            report(DragDropEvent::Kind::Drop, std::move(paths), point);
        }
        return S_OK;
    }

private:
    void report(DragDropEvent::Kind kind, std::vector<std::string> paths, POINTL screen) {
        // OLE gives screen positions. With the client area's corner at (100, 50) on the screen, a
        // drop at (130, 90) is reported as (30, 40).
        POINT point{screen.x, screen.y};
        ScreenToClient(m_client, &point);
        m_report(
            {kind, std::move(paths), static_cast<double>(point.x), static_cast<double>(point.y)});
    }

    HWND m_client;
    DropReport m_report;
    // Set by a DragEnter that carries files and cleared by DragLeave or Drop, so a drag that was
    // refused on entry gives no later reports.
    bool m_accepting = false;
};

struct TakeOver {
    HWND host;
    const DropReport* report;
    int taken = 0;
};

BOOL CALLBACK take_over_one(HWND window, LPARAM data) {
    auto& work = *reinterpret_cast<TakeOver*>(data);
    // RegisterDragDrop refuses a window that already has a target, so the old one has to go first.
    RevokeDragDrop(window);
    IDropTarget* target = make_drop_target(work.host, *work.report);
    // RegisterDragDrop holds a reference of its own for as long as the window has it.
    if (SUCCEEDED(RegisterDragDrop(window, target))) {
        ++work.taken;
    }
    target->Release();
    return TRUE;
}

}  // namespace

IDropTarget* make_drop_target(HWND client, DropReport report) {
    return new DropTarget(client, std::move(report));
}

int take_over_drops(HWND host, const DropReport& report) {
    TakeOver work{host, &report};
    // The enumeration also reaches children of children, and it finishes before returning, so the
    // callback may work through a pointer to this local.
    EnumChildWindows(host, take_over_one, reinterpret_cast<LPARAM>(&work));
    return work.taken;
}

}  // namespace torvanel::platform::win32
