/*
 * Decodes one stored brotli stream into a buffer that doubles whenever the decoder runs out of
 * room. The decoder keeps its own state and moves the input position forward, so each pass goes on
 * where the last one stopped.
 */
#include "content/brotli_decode.h"

#include <brotli/decode.h>

#include <memory>

namespace torvanel::content {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::string_view stream) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    // Four times the input plus 256, so 100 bytes start with room for 656. The constant keeps the
    // size above zero for empty input, where doubling could never help.
    std::vector<std::uint8_t> out(stream.size() * 4 + 256);
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
    std::size_t available_in = stream.size();
    std::size_t written = 0;
    for (;;) {
        // Worked out anew on each pass, since the resize below may have moved the buffer.
        std::uint8_t* next_out = out.data() + written;
        std::size_t available_out = out.size() - written;
        auto status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                    &available_out, &next_out, nullptr);
        written = out.size() - available_out;
        switch (status) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean it is not the stream we stored.
                if (available_in != 0) {
                    return std::nullopt;
                }
                out.resize(written);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                out.resize(out.size() * 2);
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated: all input was given
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

}  // namespace torvanel::content
