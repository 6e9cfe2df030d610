// Keeps other local users out of the profile: its folders are the user's alone and the cookie
// store (the session's log-in) is readable by the user only. Main thread, at start.
#pragma once

#include <string>

namespace torvanel::platform::gtk {

enum class Tightened { No, Yes };

// Sets |folder| to 0700 when it belongs to this user and lets anyone else in. A folder of
// another owner is left as it is: it is not this user's to change.
Tightened close_folder_to_others(const std::string& folder);

enum class IfMissing { Create, Leave };

// Takes the group's and others' rights off the user's own file at |path|; with Create, a
// missing file is made empty with mode 0600 (an empty file is an empty SQLite database).
// A link is never followed.
Tightened keep_file_private(const std::string& path, IfMissing missing);

}  // namespace torvanel::platform::gtk
