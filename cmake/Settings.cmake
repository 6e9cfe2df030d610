# The two settings of a build. Both are checked here so that a bad value stops the
# configure step rather than producing a program that points somewhere unexpected.
set(TORVANEL_WEB_CLIENT_URL "https://app.torvanel.com" CACHE STRING
  "The service's web client: an https (or http) URL with an empty path")
set(TORVANEL_APP_IDENTIFIER "com.torvanel.desktop" CACHE STRING
  "Application identifier: three reverse-domain labels, the last one 'desktop'")

# scheme://host[:port] with an optional single "/" and nothing after it.
set(_host_re "([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
set(_ip6_re "\\[[0-9A-Fa-f:.]+\\]")
if(NOT TORVANEL_WEB_CLIENT_URL MATCHES "^https?://(${_host_re}|${_ip6_re})(:[0-9]+)?/?$")
  message(FATAL_ERROR
    "TORVANEL_WEB_CLIENT_URL must be an https or http URL with an empty path "
    "(for example https://app.torvanel.com), not '${TORVANEL_WEB_CLIENT_URL}'")
endif()
# The page's retry button and the configuration use the address without a trailing "/".
string(REGEX REPLACE "/$" "" TORVANEL_WEB_CLIENT_URL_NO_SLASH "${TORVANEL_WEB_CLIENT_URL}")

set(_label_re "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
if(NOT TORVANEL_APP_IDENTIFIER MATCHES "^${_label_re}\\.${_label_re}\\.desktop$")
  message(FATAL_ERROR
    "TORVANEL_APP_IDENTIFIER must be a reverse-domain identifier of three lower-case labels "
    "whose last label is 'desktop' (for example com.torvanel.desktop), not '${TORVANEL_APP_IDENTIFIER}'")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/build_settings.h @ONLY)
