// The texts this program shows itself (dialogs and bars), in the user's language. Main thread.
#pragma once

#include <string>
#include <string_view>

namespace torvanel::platform::gtk {

// Points the program's text domain at its catalogues; once, before the first text is shown.
void bind_translations();

// |text| in the user's language, or |text| itself when no catalogue has it.
[[nodiscard]] const char* tr(const char* text);

// |text| with "%1" and "%2" replaced by |first| and |second|. A catalogue that lost a
// placeholder loses that value, nothing more.
[[nodiscard]] std::string fill(std::string_view text, std::string_view first,
                               std::string_view second = {});

}  // namespace torvanel::platform::gtk
