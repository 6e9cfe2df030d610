// Plain values that cross between the core and a platform backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvanel::platform {

// Header fields in the order they were given; names compare case-insensitively.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

[[nodiscard]] std::optional<std::string_view> find_header(const HeaderList& headers,
                                                          std::string_view name);

// One request to a local scheme, with the URL in the scheme's own form ("kaveo://localhost/…").
struct SchemeRequest {
    std::string method;
    std::string url;
    HeaderList headers;
    std::vector<std::uint8_t> body;
};

struct SchemeResponse {
    std::uint16_t status = 200;
    HeaderList headers;  // "Content-Type" travels here too
    std::vector<std::uint8_t> body;
};

// Finishes one scheme request. Move-only; respond() may be called once, from any thread, and the
// backend hands the answer to the main loop. Dropping it unanswered leaves the request without an
// answer, which only the transport does, and on purpose.
class SchemeResponder {
public:
    using Sink = std::function<void(SchemeResponse)>;

    SchemeResponder() = default;
    explicit SchemeResponder(Sink sink) : m_sink(std::move(sink)) {}
    SchemeResponder(SchemeResponder&&) noexcept = default;
    SchemeResponder& operator=(SchemeResponder&&) noexcept = default;
    SchemeResponder(const SchemeResponder&) = delete;
    SchemeResponder& operator=(const SchemeResponder&) = delete;

    void respond(SchemeResponse response) {
        if (auto sink = std::exchange(m_sink, nullptr)) {
            sink(std::move(response));
        }
    }
    [[nodiscard]] bool answered() const { return !m_sink; }

private:
    Sink m_sink;
};

// A string a page posted to the host, with the address the host attributes it to.
struct PageMessage {
    std::string text;
    std::string source_url;
};

// Files dragged over or dropped on a web view, positions in the view's logical pixels.
struct DragDropEvent {
    enum class Kind { Enter, Over, Drop, Leave };
    Kind kind = Kind::Enter;
    std::vector<std::string> paths;  // Enter and Drop only
    double x = 0, y = 0;
};

}  // namespace torvanel::platform
