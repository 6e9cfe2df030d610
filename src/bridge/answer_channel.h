// Answers of the fallback path: small ones go into one evaluated script, large ones are parked
// until the page fetches them with the channel-data command.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "bridge/page_call.h"

namespace torvanel::bridge {

using ChannelPayload = std::variant<JsonText, Bytes>;

// Parked answers by payload id. Any thread; the lock is held only to insert or remove.
class PendingChannelPayloads {
public:
    // Parks |payload| under a new id, unique in this process.
    [[nodiscard]] std::uint32_t store(ChannelPayload payload);
    // Removes and gives the payload, if it is still there.
    [[nodiscard]] std::optional<ChannelPayload> take(std::uint32_t id);

private:
    std::mutex m_mutex;
    std::unordered_map<std::uint32_t, ChannelPayload> m_payloads;
};

// window.__KAVEO_INTERNALS__.runCallback(<id>, <value>)
[[nodiscard]] std::string run_callback_script(std::uint32_t id, std::string_view value);

// A JSON array of the byte values: [1,2,3]
[[nodiscard]] std::string bytes_as_json_array(const Bytes& bytes);

// Fetches payload |payload_id| through the primary path and hands it to callback |callback_id|.
[[nodiscard]] std::string fetch_payload_script(std::uint32_t callback_id, std::uint32_t payload_id);

// The script that delivers |payload| to callback |id|: inline up to the size thresholds,
// otherwise parked in |pending| and fetched.
[[nodiscard]] std::string answer_channel_script(std::uint32_t id, ChannelPayload payload,
                                                PendingChannelPayloads& pending);

}  // namespace torvanel::bridge
