// The user's languages handed to the engine: the languages pages are told the user prefers, and
// the spell checker's dictionaries. Main thread.
#pragma once

#include <webkit2/webkit2.h>

namespace torvanel::platform::gtk {

// The user's languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) as the context's preferred
// languages: navigator.languages and the Accept-Language header.
void set_preferred_languages(WebKitWebContext* context);

// Turns spell checking on in the user's languages that have a dictionary, once |view|'s first
// load is over: loading a dictionary holds the main thread for tens of milliseconds, which the
// first page should not wait for.
void check_spelling_after_first_load(WebKitWebView* view);

}  // namespace torvanel::platform::gtk
