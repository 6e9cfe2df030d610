// Errors as values: every operation that can fail gives a Result.
#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace torvanel {

// An error record: a fixed or composed English text that says what went wrong.
struct Error {
    std::string message;
};

template <typename T = void>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> make_error(std::string message) {
    return tl::unexpected<Error>(Error{std::move(message)});
}

}  // namespace torvanel
