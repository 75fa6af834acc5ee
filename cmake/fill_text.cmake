# Joins text parts into one file and fills in their @NAME@ placeholders.
# Run with cmake -P and:
#   OUTPUT  the file to write
#   PARTS   the parts, in order, separated by "|"
#   VALUES  CMake files of set() lines that give values, separated by "|"
# Values may also be given directly as -DNAME=value.
string(REPLACE "|" ";" VALUES "${VALUES}")
foreach(values_file IN LISTS VALUES)
  include("${values_file}")
endforeach()
string(REPLACE "|" ";" PARTS "${PARTS}")
set(text "")
foreach(part IN LISTS PARTS)
  file(READ "${part}" content)
  string(CONFIGURE "${content}" content @ONLY)
  string(APPEND text "${content}")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
