// The options handed to CreateCoreWebView2EnvironmentWithOptions. The SDK's own implementation
// needs a template library that this toolchain lacks, so this is a plain COM object of ours.
// Loop thread only.
#pragma once

#include <windows.h>
// windows.h first: the SDK header needs its types.
#include <WebView2.h>

#include <string>

#include "platform/win32/com_object.h"

namespace torvanel::platform::win32 {

// The runtime version the program is written against: older runtimes are not used.
inline constexpr wchar_t target_compatible_browser_version[] = L"143.0.3650.58";

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
public:
    EnvironmentOptions(std::wstring arguments, std::wstring language);

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

private:
    std::wstring m_arguments, m_language, m_version = target_compatible_browser_version;
    BOOL m_single_sign_on = FALSE;
};

// The user's user-interface language as a locale name ("fr-FR", or a neutral "fr").
[[nodiscard]] std::wstring user_interface_language();

}  // namespace torvanel::platform::win32
