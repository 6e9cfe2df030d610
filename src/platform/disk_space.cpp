/*
 * Reports only the readings that flip the state between low and not low, and words a byte count
 * from whole tenths of a mebibyte.
 */
#include "platform/disk_space.h"

namespace torvanel::platform {

DiskSpaceWatch::Change DiskSpaceWatch::update(std::uint64_t free_bytes) {
    if (!m_low && free_bytes < low_disk_space) {
        m_low = true;
        return Change::BecameLow;
    }
    // A reading from 50 up to just under 55 MiB passes neither test.
    if (m_low && free_bytes >= disk_space_back) {
        m_low = false;
        return Change::Back;
    }
    return Change::None;
}

std::string megabytes(std::uint64_t bytes, std::string_view decimal_point) {
    constexpr std::uint64_t mebibyte = 1ULL << 20;
    // Tenths, rounded down: the bar never promises more room than there is.
    std::uint64_t tenths = bytes * 10 / mebibyte;
    // 4.56 MiB gives 45 tenths, "4,5"; 40 tenths give a bare "4".
    if (tenths >= 100 || tenths % 10 == 0) {
        return std::to_string(tenths / 10);
    }
    return std::to_string(tenths / 10) + std::string(decimal_point) + std::to_string(tenths % 10);
}

}  // namespace torvanel::platform
