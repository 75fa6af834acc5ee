# Writes a C++ source that holds files as read-only byte arrays, each
# reachable as a std::string_view. Run with cmake -P and:
#   OUTPUT     the .cpp to write
#   HEADER     the header it includes (declares the same names)
#   NAMESPACE  C++ namespace of the views
#   ENTRIES    name=path pairs separated by "|"
set(body "// Generated at build time; do not edit.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\nnamespace {\n")
set(views "")
string(REPLACE "|" ";" ENTRIES "${ENTRIES}")
foreach(entry IN LISTS ENTRIES)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} name)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  file(READ "${path}" hex HEX)
  file(SIZE "${path}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n  " bytes "${bytes}")
  string(APPEND body "alignas(16) const unsigned char ${name}_bytes[${size} + 1] = {\n  ${bytes}0};\n")
  string(APPEND views "const std::string_view ${name}{reinterpret_cast<const char*>(${name}_bytes), ${size}};\n")
endforeach()
string(APPEND body "}  // namespace\n\n${views}}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
