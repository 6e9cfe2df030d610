# The dependencies of the Windows build. Debian ships the header-only libraries for every
# target, but its compiled ones only for Linux: scripts/windows-deps.sh cross-builds brotli from
# Debian's source package into TORVANEL_WINDOWS_DEPS.
set(TORVANEL_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH
  "Prefix of the cross-built brotli")

# Header-only libraries from the host, through a folder of their own: pointing the compiler at
# /usr/include would mix the host's C library headers into the Windows build.
set(_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_host_headers})
foreach(dir nlohmann tl)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: install nlohmann-json3-dev and libexpected-dev")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${_host_headers}/${dir} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_host_headers})
add_library(tl::expected INTERFACE IMPORTED)
set_target_properties(tl::expected PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_host_headers})

function(_torvanel_windows_library var name)
  find_library(${var} NAMES ${name} PATHS ${TORVANEL_WINDOWS_DEPS}/lib NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${var})
    message(FATAL_ERROR "${name} not found in ${TORVANEL_WINDOWS_DEPS}/lib: run scripts/windows-deps.sh")
  endif()
endfunction()
_torvanel_windows_library(_brotlidec libbrotlidec-static.a)
_torvanel_windows_library(_brotlienc libbrotlienc-static.a)
_torvanel_windows_library(_brotlicommon libbrotlicommon-static.a)

# The same names the Linux build gets from pkg-config, so that the targets stay alike.
add_library(PkgConfig::BROTLI INTERFACE IMPORTED)
set_target_properties(PkgConfig::BROTLI PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${TORVANEL_WINDOWS_DEPS}/include
  INTERFACE_LINK_LIBRARIES "${_brotlidec};${_brotlienc};${_brotlicommon}")
