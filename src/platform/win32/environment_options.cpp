/*
 * Holds the settings for creating the WebView2 environment and lets the engine read them through
 * COM getters. Strings live in members: a getter gives out a fresh copy that its caller must free,
 * and a setter replaces the member. A separate helper finds the user's interface language for the
 * host to pass in.
 */
#include "platform/win32/environment_options.h"

#include <cwchar>

namespace torvanel::platform::win32 {
namespace {

// The copy comes from CoTaskMemAlloc, since a COM caller frees it with CoTaskMemFree. The
// terminator counts: "fr-FR" needs room for 6 characters, 12 bytes on Windows.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (*out == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::wmemcpy(*out, text.c_str(), text.size() + 1);
    return S_OK;
}

}  // namespace

EnvironmentOptions::EnvironmentOptions(std::wstring arguments, std::wstring language)
    : ComObject(IID_ICoreWebView2EnvironmentOptions),
      m_arguments(std::move(arguments)),
      m_language(std::move(language)) {}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
    return copy_out(m_arguments, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
    // Null is stored as an empty string, because a std::wstring cannot be assigned from a null
    // pointer.
    m_arguments = value != nullptr ? value : L"";
    return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) {
    return copy_out(m_language, value);
}
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
    m_language = value != nullptr ? value : L"";
    return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
    return copy_out(m_version, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
    m_version = value != nullptr ? value : L"";
    return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
    if (allow == nullptr) {
        return E_POINTER;
    }
    *allow = m_single_sign_on;
    return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
    m_single_sign_on = allow;
    return S_OK;
}

std::wstring user_interface_language() {
    wchar_t name[32] = {};
    int length = LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, 32,
                                  LOCALE_ALLOW_NEUTRAL_NAMES);
    // LCIDToLocaleName gives 0 when it fails, which becomes an empty name here.
    return length > 0 ? std::wstring(name) : std::wstring();
}

}  // namespace torvanel::platform::win32
