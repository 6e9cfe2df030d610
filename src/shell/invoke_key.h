// The per-run invoke key: the Z85 text of 16 random bytes. Every command call must carry it.
#pragma once

#include <string>

#include "util/result.h"

namespace torvanel {

inline constexpr std::size_t invoke_key_length = 20;

[[nodiscard]] Result<std::string> generate_invoke_key();

}  // namespace torvanel
