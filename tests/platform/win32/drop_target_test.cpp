/*
 * Exercises the drop target and its registration on child windows with real OLE and real windows,
 * but with fake COM objects for the dragged data and the former target. The fixture starts OLE,
 * creates a popup at a known position and collects the DragDropEvents that the target reports. The
 * tests call DragEnter, DragOver, Drop and DragLeave directly, as OLE would during a drag, passing
 * screen points and an effect for the target to overwrite.
 */
#include "platform/win32/drop_target.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace torvanel::platform::win32 {
namespace {

// A drag's data: files as the shell hands them over (CF_HDROP), or nothing of the kind.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeData final : public IDataObject {
public:
    // An empty list makes a drag without files, as GetData then refuses every format.
    explicit FakeData(std::vector<std::wstring> files) : m_files(std::move(files)) {}
    virtual ~FakeData() = default;

    // Hands out the pointer without AddRef, which is enough here because the counts are constants
    // and the object's life does not depend on them.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = (iid == IID_IUnknown || iid == IID_IDataObject) ? this : nullptr;
        return *out != nullptr ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (m_files.empty() || format->cfFormat != CF_HDROP) {
            return DV_E_FORMATETC;
        }
        std::wstring list;
        for (const auto& file : m_files) {
            // Each path ends with a null and the list with one more, so "a" and "b" become a,
            // null, b, null, null.
            list += file;
            list += L'\0';
        }
        list += L'\0';
        const auto size = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        // GHND gives movable, zeroed memory, so the DROPFILES fields not set below are zero.
        HGLOBAL block = GlobalAlloc(GHND, size);
        auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
        // pFiles is the offset in bytes from the start of the structure to the list, which follows
        // it directly.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
                    list.size() * sizeof(wchar_t));
        GlobalUnlock(block);
        *medium = {};
        // The reset above leaves pUnkForRelease null, so the block now belongs to the caller, who
        // frees it with ReleaseStgMedium.
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<std::wstring> m_files;
};

// Stands in for the engine's own drop target; counts the references others hold.
class CountedTarget final : public IDropTarget {
public:
    virtual ~CountedTarget() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = (iid == IID_IUnknown || iid == IID_IDropTarget) ? this : nullptr;
        if (*out == nullptr) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Only counts and never deletes, since the test keeps this object on its stack.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
    // Starts at 1 for the test itself, so anything above 1 is a reference held elsewhere.
    ULONG references = 1;
};
#pragma GCC diagnostic pop

class DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RegisterDragDrop needs OLE initialised on the calling thread; plain COM initialisation
        // is not enough.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // A popup without a frame has its client area at the window's own corner, so client (10,
        // 20) is screen (110, 70). Being away from the screen's origin, it exposes a target that
        // forgets to convert.
        m_window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 100, 50, 300, 200,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_window, nullptr);
        m_target =
            make_drop_target(m_window, [this](const DragDropEvent& e) { seen.push_back(e); });
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so the target may still be null.
        // OLE is shut down last, after the target and the window are gone.
        if (m_target != nullptr) {
            m_target->Release();
        }
        DestroyWindow(m_window);
        OleUninitialize();
    }
    // The screen point at client position (x, y).
    POINTL at(LONG x, LONG y) const {
        POINT point{x, y};
        ClientToScreen(m_window, &point);
        return {point.x, point.y};
    }

    HWND m_window = nullptr;
    IDropTarget* m_target = nullptr;
    std::vector<DragDropEvent> seen;
};

using Kind = DragDropEvent::Kind;

TEST_F(DropTargetTest, ReportsAFileDragFromEnterToDropInClientCoordinates) {
    FakeData files({L"C:\\Users\\Léa\\notes été.txt", L"D:\\b.pdf"});
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(m_target->DragEnter(&files, 0, at(10, 20), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    // Only a move comes in this time, yet the target must still answer copy.
    effect = DROPEFFECT_MOVE;
    m_target->DragOver(0, at(30, 40), &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    m_target->Drop(&files, 0, at(31, 41), &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});

    // The expected paths are UTF-8. The first literal is split after \xA9 because the following
    // "a" is a hex digit and would be read as part of the escape.
    const std::vector<std::string> paths{
        "C:\\Users\\L\xC3\xA9"
        "a\\notes \xC3\xA9t\xC3\xA9.txt",
        "D:\\b.pdf"};
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, Kind::Enter);
    EXPECT_EQ(seen[0].paths, paths);
    EXPECT_EQ(seen[0].x, 10);
    EXPECT_EQ(seen[0].y, 20);
    EXPECT_EQ(seen[1].kind, Kind::Over);
    // Only Enter and Drop carry the paths; Over gives just the position.
    EXPECT_TRUE(seen[1].paths.empty());
    EXPECT_EQ(seen[1].x, 30);
    EXPECT_EQ(seen[2].kind, Kind::Drop);
    EXPECT_EQ(seen[2].paths, paths);
    EXPECT_EQ(seen[2].y, 41);
}

TEST_F(DropTargetTest, LeaveEndsAFileDragAndDragsWithoutFilesAreRefusedUnreported) {
    FakeData files({L"C:\\a.txt"});
    DWORD effect = DROPEFFECT_COPY;
    m_target->DragEnter(&files, 0, at(1, 1), &effect);
    m_target->DragLeave();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].kind, Kind::Leave);

    seen.clear();
    // From here on the drag has no files. Each call starts from an effect of copy, so reading none
    // afterwards proves that the target wrote it.
    FakeData text({});
    effect = DROPEFFECT_COPY;
    m_target->DragEnter(&text, 0, at(1, 1), &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    effect = DROPEFFECT_COPY;
    m_target->DragOver(0, at(2, 2), &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    m_target->Drop(&text, 0, at(2, 2), &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
    m_target->DragLeave();
    EXPECT_TRUE(seen.empty());
}

TEST_F(DropTargetTest, TakesEveryChildWindowFromItsFormerDropTarget) {
    CountedTarget engine;
    HWND children[2];
    for (auto& child : children) {
        child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_window,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
        // A successful registration makes OLE hold a reference to engine, which is why the count
        // rises above 1.
        ASSERT_EQ(RegisterDragDrop(child, &engine), S_OK);
    }
    ASSERT_GT(engine.references, 1u);

    // The result counts the children taken over; the parent window is not included.
    EXPECT_EQ(take_over_drops(m_window, [](const DragDropEvent&) {}), 2);
    EXPECT_EQ(engine.references, 1u);  // the engine's target is no longer held by any window
    for (auto child : children) {
        // Being refused as already registered shows that the child has a target, and the count of
        // 1 above shows that it is no longer engine.
        EXPECT_EQ(RegisterDragDrop(child, &engine), DRAGDROP_E_ALREADYREGISTERED);
        // Revoking while the window still exists lets OLE drop its reference to the new target.
        RevokeDragDrop(child);
    }
}

}  // namespace
}  // namespace torvanel::platform::win32
