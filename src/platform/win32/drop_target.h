// Takes file drops over the web view away from the engine and reports them to the shell:
// enter (paths and position), over (position), drop (paths and position) and leave, with
// positions in the client coordinates of the web view's window. Loop thread only.
#pragma once

#include <ole2.h>
#include <windows.h>

#include <functional>

#include "platform/web_types.h"

namespace torvanel::platform::win32 {

using DropReport = std::function<void(const DragDropEvent&)>;

// A new drop target with one reference; positions are given relative to |client|.
[[nodiscard]] IDropTarget* make_drop_target(HWND client, DropReport report);

// On every window that the engine has made under |host|, replaces the engine's drop target
// with one of ours. Returns how many windows now carry ours. Needs OLE on this thread.
int take_over_drops(HWND host, const DropReport& report);

}  // namespace torvanel::platform::win32
