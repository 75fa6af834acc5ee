# tamblin_fill_text(OUTPUT <file> PARTS <part> ... [VALUES <file.cmake> ...])
# At build time, joins the parts into OUTPUT and fills in @NAME@ placeholders
# from the build settings that page texts may name (below) and from the
# VALUES files, which may themselves be generated.
set(TAMBLIN_TEXT_SETTINGS TAMBLIN_VERSION TAMBLIN_SERVICE_DOMAIN TAMBLIN_SERVICE_ORIGIN TAMBLIN_WORKSPACE_ADDRESS
                          TAMBLIN_STATUS_PAGE)

function(tamblin_fill_text)
  cmake_parse_arguments(ARG "" "OUTPUT" "PARTS;VALUES" ${ARGN})
  set(parts "")
  foreach(part IN LISTS ARG_PARTS)
    get_filename_component(part "${part}" ABSOLUTE)
    list(APPEND parts "${part}")
  endforeach()
  set(settings "")
  foreach(name IN LISTS TAMBLIN_TEXT_SETTINGS)
    list(APPEND settings "-D${name}=${${name}}")
  endforeach()
  list(JOIN parts "|" parts_arg)
  list(JOIN ARG_VALUES "|" values_arg)
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${ARG_OUTPUT}" "-DPARTS=${parts_arg}" "-DVALUES=${values_arg}" ${settings}
            -P "${PROJECT_SOURCE_DIR}/cmake/fill_text.cmake"
    DEPENDS ${parts} ${ARG_VALUES} "${PROJECT_SOURCE_DIR}/cmake/fill_text.cmake"
    COMMENT "Filling in ${ARG_OUTPUT}"
    VERBATIM)
endfunction()
