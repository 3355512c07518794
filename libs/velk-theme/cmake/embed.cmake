# cmake -DIN=<file> -DOUT=<cpp> -DNAMESPACE=<ns> -DNAME=<function> -P embed.cmake
# Writes a C++ source whose function returns the file's bytes as a string_view.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUT}.tmp "// Generated from ${IN}; do not edit.
#include <string_view>

namespace ${NAMESPACE} {
namespace {
constexpr char bytes[${size} + 1] = {
    ${bytes}'\\0'};
}  // namespace

std::string_view ${NAME}() { return {bytes, ${size}}; }

}  // namespace ${NAMESPACE}
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
