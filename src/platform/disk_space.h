// Whether the disk that holds the profile still has room for what the engine saves there, and
// how the bar that says so words the space left. Pure: the backend measures the free space
// (at start and every minute) and shows the bar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvanel::platform {

// Below this the engine's writes start to fail (it deletes the localStorage file it cannot
// rewrite), so the user is told.
inline constexpr std::uint64_t low_disk_space = 50ULL << 20;
// Space counts as back only this far above, so a disk that hovers at the line does not make
// the bar come and go every minute.
inline constexpr std::uint64_t disk_space_back = low_disk_space + (5ULL << 20);

// One per profile disk; not shared between threads.
class DiskSpaceWatch {
public:
    enum class Change { None, BecameLow, Back };

    // The free space measured now.
    Change update(std::uint64_t free_bytes);
    [[nodiscard]] bool low() const { return m_low; }

private:
    bool m_low = false;
};

// |bytes| in megabytes (2^20 bytes) for the bar's text: whole above 10, one decimal below,
// written with |decimal_point|: "37", "4,5", "0".
[[nodiscard]] std::string megabytes(std::uint64_t bytes, std::string_view decimal_point);

}  // namespace torvanel::platform
