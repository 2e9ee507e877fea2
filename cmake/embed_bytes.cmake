# cmake -DINPUT=... -DOUTPUT=... -DNAMESPACE=... -DNAME=... -P embed_bytes.cmake
# Writes the bytes of INPUT into OUTPUT as a C++ array NAMESPACE::NAMEBytes
# (with a closing zero) and its size NAMESPACE::NAMESize.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
get_filename_component(source ${INPUT} NAME)
file(WRITE ${OUTPUT} "// Generated from ${source} at build time.\n#include <cstddef>\n"
  "namespace ${NAMESPACE} {\nextern const char ${NAME}Bytes[] = {${bytes}0};\n"
  "extern const std::size_t ${NAME}Size = ${size};\n}  // namespace ${NAMESPACE}\n")
