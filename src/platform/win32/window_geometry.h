// Where the main window goes and how big it is, in physical pixels: pure arithmetic, so that
// the rules can be checked without a display.
#pragma once

#include <optional>

namespace torvanel::platform::win32 {

struct PixelRect {
    long left = 0, top = 0, right = 0, bottom = 0;
    [[nodiscard]] long width() const { return right - left; }
    [[nodiscard]] long height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

// The frame's thickness on each side at the window's DPI (from AdjustWindowRectEx on an
// empty client rectangle: left and top are negative or zero).
struct FrameInsets {
    long left = 0, top = 0, right = 0, bottom = 0;
};

[[nodiscard]] long to_physical(double logical, unsigned dpi);

// The outer size that gives a client area of |width| by |height| logical pixels.
struct OuterSize {
    long width = 0, height = 0;
};
[[nodiscard]] OuterSize outer_size(double width, double height, unsigned dpi,
                                   const FrameInsets& frame);

// The outer rectangle centred on |work_area|, its top-left corner kept inside it so that the
// title bar stays reachable on a small screen.
[[nodiscard]] PixelRect centred(OuterSize size, const PixelRect& work_area);

}  // namespace torvanel::platform::win32
