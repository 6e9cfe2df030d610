/*
 * Builds the script that delivers one answer to a page callback. A small JSON text or byte array
 * is written straight into the script; a larger one is parked under a new id, and the script asks
 * for it back with an invoke whose header carries that id. Parking and taking meet in one
 * mutex-guarded map, so they may happen on different threads. A parked payload stays there until
 * take() removes it.
 */
#include "bridge/answer_channel.h"

#include <atomic>
#include <charconv>

#include "bridge/wire.h"

namespace torvanel::bridge {
namespace {

// One counter for the whole process, so two applications never hand out the same id.
std::atomic<std::uint32_t> next_payload_id{0};

void append_number(std::string& out, std::uint32_t number) {
    char digits[10];
    // to_chars writes no terminator, so |end| is what bounds the append.
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    (void)error;  // ten digits hold every 32-bit number
    out.append(digits, end);
}

}  // namespace

std::uint32_t PendingChannelPayloads::store(ChannelPayload payload) {
    // Relaxed order is enough because only the number has to be unique; the mutex orders access to
    // the map.
    auto id = next_payload_id.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(m_mutex);
    m_payloads.insert_or_assign(id, std::move(payload));
    return id;
}

std::optional<ChannelPayload> PendingChannelPayloads::take(std::uint32_t id) {
    std::lock_guard lock(m_mutex);
    auto found = m_payloads.find(id);
    if (found == m_payloads.end()) {
        return std::nullopt;
    }
    // Moved out before the erase, which destroys the element and invalidates |found|.
    ChannelPayload payload = std::move(found->second);
    m_payloads.erase(found);
    return payload;
}

std::string run_callback_script(std::uint32_t id, std::string_view value) {
    std::string script;
    // The 14 covers up to ten digits, the comma and space, and the closing bracket.
    script.reserve(page_calls::run_callback.size() + value.size() + 14);
    script.append(page_calls::run_callback);
    append_number(script, id);
    script.append(", ").append(value).append(")");
    return script;
}

std::string bytes_as_json_array(const Bytes& bytes) {
    std::string array;
    // At most three digits and a comma per byte, plus two brackets: 1, 2, 255 reserves 14 and uses
    // 9.
    array.reserve(bytes.size() * 4 + 2);
    array += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            array += ',';
        }
        append_number(array, bytes[i]);
    }
    array += ']';
    return array;
}

std::string fetch_payload_script(std::uint32_t callback_id, std::uint32_t payload_id) {
    std::string script(page_calls::invoke);
    script.append(fetch_channel_data_command).append("', null, { headers: { '");
    script.append(headers::channel_id).append("': '");
    append_number(script, payload_id);
    script.append("' } }).then((response) => ").append(page_calls::run_callback);
    append_number(script, callback_id);
    script.append(", response)).catch(console.error)");
    return script;
}

std::string answer_channel_script(std::uint32_t id, ChannelPayload payload,
                                  PendingChannelPayloads& pending) {
    if (auto* json = std::get_if<JsonText>(&payload);
        json && json->text.size() <= max_inline_json_bytes) {
        return run_callback_script(id, json->text);
    }
    if (auto* bytes = std::get_if<Bytes>(&payload);
        bytes && bytes->size() <= max_inline_byte_count) {
        return run_callback_script(id,
                                   "new Uint8Array(" + bytes_as_json_array(*bytes) + ").buffer");
    }
    // store() runs before the script exists, so the payload is in the map before the page can ask
    // for it.
    return fetch_payload_script(id, pending.store(std::move(payload)));
}

}  // namespace torvanel::bridge
