# Writes one file's bytes as a C++ constant; run by torvanel_embed at build time.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT}.
#include \"${HEADER}\"

namespace ${NAMESPACE} {
namespace {
constexpr char data[${size} + 1] = {
${bytes}'\\0'};
}
extern const std::string_view ${SYMBOL}{data, ${size}};
}
")
