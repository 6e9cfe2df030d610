#include "platform/gpu_painting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

namespace torvanel::platform {
namespace {

namespace fs = std::filesystem;

TEST(GpuPaintingChoice, OnTheCpuOnlyWithoutARenderNodeAndWhenTheUserHasNotChosen) {
    auto root =
        fs::temp_directory_path() / ("torvanel-gpu-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    // No /dev/dri at all (a container, a headless server), then one with only a display card.
    EXPECT_EQ(choose_gpu_painting(root, std::nullopt), GpuPainting::CpuOnly);
    fs::create_directories(root / "dev/dri/by-path");
    std::ofstream(root / "dev/dri/card0") << "";
    EXPECT_EQ(choose_gpu_painting(root, std::nullopt), GpuPainting::CpuOnly);

    std::ofstream(root / "dev/dri/renderD128") << "";
    EXPECT_EQ(choose_gpu_painting(root, std::nullopt), GpuPainting::Keep);
    fs::remove(root / "dev/dri/renderD128");
    std::ofstream(root / "dev/dri/renderD129") << "";
    EXPECT_EQ(choose_gpu_painting(root, std::nullopt), GpuPainting::Keep);

    // The user's own setting wins, whatever it says.
    fs::remove_all(root / "dev");
    EXPECT_EQ(choose_gpu_painting(root, "0"), GpuPainting::Keep);
    EXPECT_EQ(choose_gpu_painting(root, ""), GpuPainting::Keep);
    EXPECT_EQ(choose_gpu_painting(root, "1"), GpuPainting::Keep);
    fs::remove_all(root);
}

}  // namespace
}  // namespace torvanel::platform
