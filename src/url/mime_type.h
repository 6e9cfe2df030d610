#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace torvanel::url {

enum class MimeTypeError { InvalidType, MissingSubtype, InvalidSubtype };

[[nodiscard]] std::string_view describe(MimeTypeError error);

// A MIME type record of the WHATWG MIME Sniffing Standard. Input is bytes, as in a header
// value: each byte counts as one code point, so UTF-8 in parameter values passes through.
class MimeType {
public:
    using Parameter = std::pair<std::string, std::string>;

    // "parse a MIME type": type and subtype lower-cased, parameter names lower-cased, the first
    // occurrence of a name wins and invalid parameters are skipped.
    [[nodiscard]] static tl::expected<MimeType, MimeTypeError> parse(std::string_view input);

    [[nodiscard]] const std::string& type() const { return m_type; }
    [[nodiscard]] const std::string& subtype() const { return m_subtype; }
    // "type/subtype" without parameters.
    [[nodiscard]] std::string essence() const { return m_type + "/" + m_subtype; }
    // In order of first appearance.
    [[nodiscard]] const std::vector<Parameter>& parameters() const { return m_parameters; }
    // `name` must be lower case.
    [[nodiscard]] std::optional<std::string_view> parameter(std::string_view name) const;
    // "serialize a MIME type": values that are empty or not all token code points are quoted.
    [[nodiscard]] std::string serialize() const;

    friend bool operator==(const MimeType&, const MimeType&) = default;

private:
    MimeType(std::string type, std::string subtype)
        : m_type(std::move(type)), m_subtype(std::move(subtype)) {}

    std::string m_type;
    std::string m_subtype;
    std::vector<Parameter> m_parameters;
};

}  // namespace torvanel::url
