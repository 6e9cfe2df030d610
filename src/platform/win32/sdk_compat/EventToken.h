// The one Windows SDK header that WebView2.h includes and mingw-w64 does not ship: the token
// that an add_* event registration hands back.
#pragma once

typedef struct EventRegistrationToken {
    __int64 value;
} EventRegistrationToken;
