/*
 * Completes a caller's window class description and registers it, counting an existing
 * registration as success.
 */
#include "platform/win32/window_class.h"

#include <string>

namespace torvanel::platform::win32 {

Result<> register_window_class(WNDCLASSEXW window_class) {
    window_class.cbSize = sizeof window_class;
    window_class.hInstance = GetModuleHandleW(nullptr);
    if (window_class.hCursor == nullptr) {
        window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    }
    // A second window of the same class gets ERROR_CLASS_ALREADY_EXISTS here and still succeeds;
    // the first registration's settings stay in force.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return make_error("RegisterClassExW failed: error " + std::to_string(GetLastError()));
    }
    return {};
}

}  // namespace torvanel::platform::win32
