# The Unicode tables of the URL host steps, generated from Debian's Unicode data: the UTS #46
# mapping table of python3-idna and the character database of unicode-data. Both are read on
# the build machine, also when cross-building.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_file(TORVANEL_UTS46_DATA idna/uts46data.py PATHS /usr/lib/python3/dist-packages
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(TORVANEL_UNICODE_DATA UnicodeData.txt PATHS /usr/share/unicode
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# torvanel_idna_tables(<variable>): sets <variable> to the generated source.
function(torvanel_idna_tables out_var)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/url/make_idna_tables.py)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/url/idna_tables.cpp)
  set(ucd ${TORVANEL_UNICODE_DATA})
  add_custom_command(OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${script} ${TORVANEL_UTS46_DATA} ${ucd} ${output}
    DEPENDS ${script} ${TORVANEL_UTS46_DATA} ${ucd}/UnicodeData.txt
      ${ucd}/DerivedNormalizationProps.txt ${ucd}/extracted/DerivedCombiningClass.txt
      ${ucd}/extracted/DerivedBidiClass.txt ${ucd}/extracted/DerivedJoiningType.txt
      ${ucd}/extracted/DerivedGeneralCategory.txt
    COMMENT "Generating the IDNA tables"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
