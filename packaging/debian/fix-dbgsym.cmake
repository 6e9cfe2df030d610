# CPack post-build step: makes the -dbgsym package what Debian's tools make. CPack 3.25 writes
# absolute staging paths into its md5sums and gives it no documentation folder; Debian's
# debug packages point usr/share/doc/<package>-dbgsym at the main package's folder.
list(GET CPACK_PACKAGE_FILES 0 _first)
get_filename_component(_dir "${_first}" DIRECTORY)
file(GLOB _ddebs "${_dir}/*-dbgsym_*.ddeb")
foreach(_ddeb IN LISTS _ddebs)
  set(_tree "${_dir}/dbgsym-tree")
  file(REMOVE_RECURSE "${_tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${_ddeb}" "${_tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(STRINGS "${_tree}/DEBIAN/control" _package REGEX "^Package: ")
  string(REGEX REPLACE "^Package: (.*)-dbgsym$" "\\1" _main "${_package}")

  set(_md5sums "")
  file(GLOB_RECURSE _files RELATIVE "${_tree}" "${_tree}/usr/*")
  list(SORT _files)
  foreach(_file IN LISTS _files)
    if(NOT IS_SYMLINK "${_tree}/${_file}")
      file(MD5 "${_tree}/${_file}" _sum)
      string(APPEND _md5sums "${_sum}  ${_file}\n")
      # Debug files are data, not programs.
      file(CHMOD "${_tree}/${_file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  file(WRITE "${_tree}/DEBIAN/md5sums" "${_md5sums}")
  file(MAKE_DIRECTORY "${_tree}/usr/share/doc")
  file(CREATE_LINK "${_main}" "${_tree}/usr/share/doc/${_main}-dbgsym" SYMBOLIC)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${_tree}" "${_ddeb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${_tree}")
endforeach()
