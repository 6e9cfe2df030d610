/*
 * Builds the loader's full path from the executable's folder, loads it and asks its version
 * function for the installed WebView2 runtime. A step that fails returns an error at once, so the
 * later steps can rely on the module and its entry point.
 */
#include "platform/win32/webview2_runtime.h"

#include <windows.h>
// windows.h first: objbase.h needs its types.
#include <objbase.h>

#include <cstdio>

namespace torvanel::platform::win32 {
namespace {

// The cast gives %lX the unsigned type it expects; E_FAIL prints as 0x80004005.
std::string hresult_text(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

}  // namespace

std::wstring executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    // A path that does not fit returns the buffer's full size, so only a smaller length is a whole
    // path. Otherwise the buffer doubles, 260 to 520 characters, and the call is repeated.
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

Result<std::wstring> find_webview2_runtime() {
    // The full path: the loader is taken from beside the executable, never searched for.
    auto path = executable_folder() + webview2_loader_name;
    // The flag makes Windows look for the loader's own dependencies in the loader's folder.
    HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loader == nullptr) {
        return make_error("WebView2Loader.dll is missing beside the executable (error " +
                          std::to_string(GetLastError()) + ")");
    }
    using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
    auto get_version = reinterpret_cast<VersionFunction>(reinterpret_cast<void*>(
        GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
    if (get_version == nullptr) {
        return make_error("WebView2Loader.dll has no GetAvailableCoreWebView2BrowserVersionString");
    }
    LPWSTR version = nullptr;
    // A null folder asks for the installed runtime instead of one at a fixed path.
    HRESULT result = get_version(nullptr, &version);
    if (FAILED(result) || version == nullptr) {
        return make_error("no WebView2 runtime found (HRESULT " + hresult_text(result) + ")");
    }
    // The text must be copied before the engine's buffer is freed.
    std::wstring text = version;
    CoTaskMemFree(version);
    return text;
}

}  // namespace torvanel::platform::win32
