/*
 * Serves the fetching half of the parked-answer path: it reads the payload id from a request
 * header, takes that payload out of the store and answers in the form it was parked in, JSON or
 * bytes. The plug-in shares the store with the code that parks answers, so both must be given the
 * same object.
 */
#include "bridge/channel_plugin.h"

#include "bridge/header_values.h"
#include "bridge/wire.h"
#include "platform/web_types.h"

namespace torvanel::bridge {
namespace {

class ChannelPlugin final : public Plugin {
public:
    explicit ChannelPlugin(std::shared_ptr<PendingChannelPayloads> pending)
        : m_pending(std::move(pending)) {}

    std::string_view name() const override { return channel_plugin_name; }

    CommandHandling handle_command(std::string_view command, const PageCall& call,
                                   PageCallResponder& respond) override {
        // Returns before |respond| is moved from, so the caller still has its responder for an
        // unknown command.
        if (command != channel_fetch_command) {
            return CommandHandling::UnknownCommand;
        }
        auto respond_once = std::move(respond);
        // The page's headers travel as they came; names compare case-insensitively.
        auto header = platform::find_header(call.headers, headers::channel_id);
        // A missing header and an unreadable number both leave |id| empty and share one failure
        // answer.
        auto id = header ? parse_u32(*header) : std::nullopt;
        if (!id) {
            respond_once(PageCallOutcome::failure_text(std::string(texts::missing_channel_id)));
            return CommandHandling::Handled;
        }
        // Taking removes the payload, so a second request with the same id gets the not-found
        // answer.
        auto payload = m_pending->take(*id);
        if (!payload) {
            respond_once(PageCallOutcome::failure_text(std::string(texts::data_not_found)));
            return CommandHandling::Handled;
        }
        if (auto* json = std::get_if<JsonText>(&*payload)) {
            respond_once(PageCallOutcome::success_json(std::move(json->text)));
        } else {
            // The variant has just two alternatives, so get() cannot throw here.
            respond_once(PageCallOutcome::success_bytes(std::move(std::get<Bytes>(*payload))));
        }
        return CommandHandling::Handled;
    }

private:
    std::shared_ptr<PendingChannelPayloads> m_pending;
};

}  // namespace

std::unique_ptr<Plugin> make_channel_plugin(std::shared_ptr<PendingChannelPayloads> pending) {
    return std::make_unique<ChannelPlugin>(std::move(pending));
}

}  // namespace torvanel::bridge
