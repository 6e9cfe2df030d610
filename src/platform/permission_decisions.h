// The user's answers to permission requests, per (requesting origin, kind), as kept in a small
// text file in the profile folder. Pure: reading and writing the file is the backend's job.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace torvanel::platform {

// What a page may ask for. The names are the file's own words; never reorder their meaning.
enum class PermissionKind {
    Geolocation,
    Notifications,
    Camera,
    Microphone,
    CameraAndMicrophone,
    ScreenSharing,
    ClipboardRead,
    PointerLock,
    DeviceList,
    ProtectedMedia,
    StorageAccess,
    Other,
};

enum class PermissionAnswer { Allow, Deny };

[[nodiscard]] std::string_view permission_kind_name(PermissionKind kind);
[[nodiscard]] std::optional<PermissionKind> permission_kind_from_name(std::string_view name);

// Not main-thread bound, but not shared either: the owner uses it from one thread.
class PermissionDecisions {
public:
    // Origins longer than this are never kept (no real origin is this long).
    static constexpr std::size_t max_origin_length = 2048;
    // A file larger than this is not ours.
    static constexpr std::size_t max_file_size = 1 << 20;

    // The file's text; an error for anything that is not wholly a file this program wrote.
    [[nodiscard]] static Result<PermissionDecisions> parse(std::string_view text);
    [[nodiscard]] std::string serialise() const;

    [[nodiscard]] std::optional<PermissionAnswer> find(std::string_view origin,
                                                       PermissionKind kind) const;
    // False when the origin cannot be kept (empty, too long, or with spaces or controls).
    bool remember(std::string_view origin, PermissionKind kind, PermissionAnswer answer);

    // The origins with an answer for one kind, in order.
    [[nodiscard]] std::vector<std::string> origins_with(PermissionKind kind,
                                                        PermissionAnswer answer) const;
    [[nodiscard]] bool empty() const { return m_answers.empty(); }

private:
    std::map<std::pair<std::string, PermissionKind>, PermissionAnswer> m_answers;
};

}  // namespace torvanel::platform
