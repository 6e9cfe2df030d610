#include "platform/disk_space.h"

#include <gtest/gtest.h>

namespace torvanel::platform {
namespace {

constexpr std::uint64_t mib = 1ULL << 20;
using Change = DiskSpaceWatch::Change;

TEST(DiskSpaceWatch, SaysOnceWhenSpaceRunsLowAndOnceWhenItIsBack) {
    struct Step {
        std::uint64_t free;
        Change change;
        bool low;
    };
    // One run of measurements, in order.
    const Step steps[] = {
        {10'000 * mib, Change::None, false},
        {50 * mib, Change::None, false},  // at the line is still enough
        {50 * mib - 1, Change::BecameLow, true},
        {0, Change::None, true},         // said once, however full it gets
        {52 * mib, Change::None, true},  // hovering above the line is not "back"
        {55 * mib, Change::Back, false},
        {55 * mib, Change::None, false},
        {3 * mib, Change::BecameLow, true},
    };
    DiskSpaceWatch watch;
    for (const auto& step : steps) {
        EXPECT_EQ(watch.update(step.free), step.change) << step.free;
        EXPECT_EQ(watch.low(), step.low) << step.free;
    }
}

TEST(DiskSpaceText, MegabytesNeverPromiseMoreThanThereIs) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"},
        {mib / 20, "0"},  // under a tenth
        {mib / 10 + 1, "0,1"},
        {mib, "1"},
        {4 * mib + mib / 2, "4,5"},
        {10 * mib - 1, "9,9"},
        {10 * mib, "10"},
        {49 * mib + mib - 1, "49"},
        {1000 * mib, "1000"},
    };
    for (auto [bytes, text] : cases) {
        EXPECT_EQ(megabytes(bytes, ","), text) << bytes;
    }
    EXPECT_EQ(megabytes(4 * mib + mib / 2, "."), "4.5");
}

}  // namespace
}  // namespace torvanel::platform
