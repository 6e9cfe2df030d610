// Bytes from the operating system's cryptographic random source.
#pragma once

#include <cstdint>
#include <span>

#include "util/result.h"

namespace torvanel {

[[nodiscard]] Result<> fill_secure_random(std::span<std::uint8_t> out);

}
