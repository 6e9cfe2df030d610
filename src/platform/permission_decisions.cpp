/*
 * Keeps permission answers in a sorted map and converts that map to text and back. The text is a
 * header line followed by one line per answer, with the kinds spelled as in kind_names. Both
 * remember and parse go through keepable_origin, which keeps separators out of origins, so what
 * serialise writes splits again at the same places.
 */
#include "platform/permission_decisions.h"

#include <array>

namespace torvanel::platform {
namespace {

constexpr std::string_view header = "torvanel-permissions 1";

// Both lookups search this one table, so a word written by serialise reads back as the same kind.
// A new kind needs an entry here: without one it would be written as "other".
constexpr std::array<std::pair<PermissionKind, std::string_view>, 12> kind_names{{
    {PermissionKind::Geolocation, "geolocation"},
    {PermissionKind::Notifications, "notifications"},
    {PermissionKind::Camera, "camera"},
    {PermissionKind::Microphone, "microphone"},
    {PermissionKind::CameraAndMicrophone, "camera+microphone"},
    {PermissionKind::ScreenSharing, "screen-sharing"},
    {PermissionKind::ClipboardRead, "clipboard-read"},
    {PermissionKind::PointerLock, "pointer-lock"},
    {PermissionKind::DeviceList, "device-list"},
    {PermissionKind::ProtectedMedia, "protected-media"},
    {PermissionKind::StorageAccess, "storage-access"},
    {PermissionKind::Other, "other"},
}};

bool keepable_origin(std::string_view origin) {
    if (origin.empty() || origin.size() > PermissionDecisions::max_origin_length) {
        return false;
    }
    for (char c : origin) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the
        // test below. As it is they pass, so UTF-8 text is accepted.
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view permission_kind_name(PermissionKind kind) {
    for (auto& [k, name] : kind_names) {
        if (k == kind) {
            return name;
        }
    }
    return "other";
}

std::optional<PermissionKind> permission_kind_from_name(std::string_view name) {
    for (auto& [kind, n] : kind_names) {
        if (n == name) {
            return kind;
        }
    }
    return std::nullopt;
}

Result<PermissionDecisions> PermissionDecisions::parse(std::string_view text) {
    if (text.size() > max_file_size) {
        return make_error("the file is larger than " + std::to_string(max_file_size) + " bytes");
    }
    PermissionDecisions decisions;
    std::size_t line_number = 0;
    while (!text.empty()) {
        auto end = text.find('\n');
        // Each line, the last included, must end in a newline, so a file cut off inside a line is
        // refused instead of half read.
        if (end == std::string_view::npos) {
            return make_error("line " + std::to_string(line_number + 1) + " is cut short");
        }
        auto line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++line_number;
        auto where = "line " + std::to_string(line_number) + ": ";
        if (line_number == 1) {
            if (line != header) {
                return make_error(where + "not a permission decisions file");
            }
            continue;
        }
        // "<answer> <kind> <origin>"
        auto first = line.find(' ');
        // For "allow camera app:home", first is 5 and second is 12: the kind is the 12 - 5 - 1 = 6
        // characters from 6, the origin everything from 13. A third space would land in the
        // origin, which remember refuses.
        auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) {
            return make_error(where + "expected an answer, a kind and an origin");
        }
        auto answer_word = line.substr(0, first);
        auto kind_word = line.substr(first + 1, second - first - 1);
        auto origin = line.substr(second + 1);
        std::optional<PermissionAnswer> answer;
        if (answer_word == "allow") {
            answer = PermissionAnswer::Allow;
        } else if (answer_word == "deny") {
            answer = PermissionAnswer::Deny;
        } else {
            return make_error(where + "unknown answer");
        }
        auto kind = permission_kind_from_name(kind_word);
        if (!kind) {
            return make_error(where + "unknown kind");
        }
        if (!decisions.remember(origin, *kind, *answer)) {
            return make_error(where + "not an origin");
        }
    }
    // Only a text of zero bytes gets here without a line; a header alone gives a valid, empty set.
    if (line_number == 0) {
        return make_error("the file is empty");
    }
    return decisions;
}

std::string PermissionDecisions::serialise() const {
    std::string text(header);
    text += '\n';
    for (auto& [key, answer] : m_answers) {
        text += answer == PermissionAnswer::Allow ? "allow " : "deny ";
        text += permission_kind_name(key.second);
        text += ' ';
        text += key.first;
        text += '\n';
    }
    return text;
}

std::optional<PermissionAnswer> PermissionDecisions::find(std::string_view origin,
                                                          PermissionKind kind) const {
    // Kinds match exactly: an answer kept for CameraAndMicrophone is not found when asked for
    // Camera.
    auto found = m_answers.find({std::string(origin), kind});
    if (found == m_answers.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool PermissionDecisions::remember(std::string_view origin, PermissionKind kind,
                                   PermissionAnswer answer) {
    if (!keepable_origin(origin)) {
        return false;
    }
    // A repeated pair replaces the earlier answer, so in a parsed file the last such line wins.
    m_answers[{std::string(origin), kind}] = answer;
    return true;
}

std::vector<std::string> PermissionDecisions::origins_with(PermissionKind kind,
                                                           PermissionAnswer answer) const {
    std::vector<std::string> origins;
    // The map sorts by origin before kind and holds a pair once, so the result is sorted and free
    // of duplicates.
    for (auto& [key, a] : m_answers) {
        if (key.second == kind && a == answer) {
            origins.push_back(key.first);
        }
    }
    return origins;
}

}  // namespace torvanel::platform
