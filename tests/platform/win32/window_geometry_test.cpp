#include "platform/win32/window_geometry.h"

#include <gtest/gtest.h>

namespace torvanel::platform::win32 {
namespace {

TEST(WindowGeometry, LogicalSizesScaleWithTheMonitor) {
    EXPECT_EQ(to_physical(1280, 96), 1280);
    EXPECT_EQ(to_physical(1280, 144), 1920);
    EXPECT_EQ(to_physical(900, 144), 1350);
    EXPECT_EQ(to_physical(600, 144), 900);
    EXPECT_EQ(to_physical(820, 120), 1025);
}

TEST(WindowGeometry, OuterSizeAddsTheFrame) {
    FrameInsets frame{-8, -31, 8, 8};
    auto size = outer_size(1280, 820, 96, frame);
    EXPECT_EQ(size.width, 1296);
    EXPECT_EQ(size.height, 859);
}

TEST(WindowGeometry, CentredOnTheWorkArea) {
    // A work area below a top task bar.
    PixelRect work{0, 40, 1920, 1080};
    EXPECT_EQ(centred({1296, 859}, work), (PixelRect{312, 130, 1608, 989}));
    // On a second monitor to the left of the primary one.
    EXPECT_EQ(centred({1000, 600}, {-1600, 0, 0, 1200}), (PixelRect{-1300, 300, -300, 900}));
    // Larger than the work area: the title bar stays on screen.
    EXPECT_EQ(centred({1296, 859}, {0, 0, 1024, 728}), (PixelRect{0, 0, 1296, 859}));
}

}  // namespace
}  // namespace torvanel::platform::win32
