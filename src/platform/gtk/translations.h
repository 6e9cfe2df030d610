// The texts this program shows itself (dialogs and bars), in the user's language. Main thread.
#pragma once

namespace torvanel::platform::gtk {

// Points the program's text domain at its catalogues; once, before the first text is shown.
void bind_translations();

// |text| in the user's language, or |text| itself when no catalogue has it.
[[nodiscard]] const char* tr(const char* text);

}  // namespace torvanel::platform::gtk
