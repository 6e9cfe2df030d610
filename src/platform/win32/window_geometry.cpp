/*
 * Scales logical sizes to pixels, adds the window frame and centres the result in a work area.
 */
#include "platform/win32/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace torvanel::platform::win32 {

long to_physical(double logical, unsigned dpi) {
    // 96 DPI is scale one, so 800 at 144 DPI gives 1200.
    return std::lround(logical * dpi / 96.0);
}

OuterSize outer_size(double width, double height, unsigned dpi, const FrameInsets& frame) {
    return {to_physical(width, dpi) + frame.right - frame.left,
            to_physical(height, dpi) + frame.bottom - frame.top};
}

PixelRect centred(OuterSize size, const PixelRect& work_area) {
    long left = work_area.left + (work_area.width() - size.width) / 2;
    long top = work_area.top + (work_area.height() - size.height) / 2;
    // An oversized window gets a negative offset; clamping makes it overflow right and down.
    left = std::max(left, work_area.left);
    top = std::max(top, work_area.top);
    return {left, top, left + size.width, top + size.height};
}

}  // namespace torvanel::platform::win32
