# tamblin_embed_files(<target> HEADER <name.hpp> NAMESPACE <ns> FILES name=path ...)
# Compiles the files into <target> as std::string_view constants declared in
# the generated header <name.hpp> (found on the target's include path).
function(tamblin_embed_files target)
  cmake_parse_arguments(ARG "" "HEADER;NAMESPACE" "FILES" ${ARGN})
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  get_filename_component(stem "${ARG_HEADER}" NAME_WE)
  set(header "${out_dir}/${ARG_HEADER}")
  set(source "${out_dir}/${stem}.cpp")
  set(decls "")
  set(entries "")
  set(depends "")
  foreach(entry IN LISTS ARG_FILES)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${entry}" ${start} -1 path)
    get_filename_component(path "${path}" ABSOLUTE)
    string(APPEND decls "extern const std::string_view ${name};\n")
    list(APPEND entries "${name}=${path}")
    list(APPEND depends "${path}")
  endforeach()
  file(CONFIGURE OUTPUT "${header}" CONTENT
"// Generated at build time; do not edit.
#pragma once
#include <string_view>

namespace ${ARG_NAMESPACE} {
${decls}}  // namespace ${ARG_NAMESPACE}
")
  list(JOIN entries "|" entries_arg)
  add_custom_command(
    OUTPUT "${source}"
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} -DHEADER=${ARG_HEADER}
            -DNAMESPACE=${ARG_NAMESPACE} "-DENTRIES=${entries_arg}"
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake"
    DEPENDS ${depends} "${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake"
    COMMENT "Embedding ${ARG_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}")
  target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
