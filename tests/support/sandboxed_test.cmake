# tamblin_add_sandboxed_test(NAME <name> DIRECTORY <test folder> TIMEOUT <seconds>
#                            ARGS <python -m unittest arguments...>
#                            [ENVIRONMENT VAR=value...] [LABELS label...])
# A Python test run inside tests/support/sandbox.sh: the service domain served
# locally over trusted TLS, a virtual display and a private session bus.
# Labelled "display" unless LABELS says otherwise; run one at a time, since
# their timings matter.
find_program(TAMBLIN_PYTHON3 python3 REQUIRED)

function(tamblin_add_sandboxed_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;DIRECTORY;TIMEOUT" "ARGS;ENVIRONMENT;LABELS")
  if(NOT ARG_LABELS)
    set(ARG_LABELS display)
  endif()
  add_test(NAME ${ARG_NAME}
    COMMAND "${PROJECT_SOURCE_DIR}/tests/support/sandbox.sh" --domain "${TAMBLIN_SERVICE_DOMAIN}" --
            env ${ARG_ENVIRONMENT}
                "PYTHONPATH=${PROJECT_SOURCE_DIR}/tests:${ARG_DIRECTORY}"
                "TAMBLIN_TEST_ARTIFACTS=${CMAKE_CURRENT_BINARY_DIR}/artifacts"
                "TAMBLIN_STATUS_PAGE=${TAMBLIN_STATUS_PAGE}"
            "${TAMBLIN_PYTHON3}" -m unittest ${ARG_ARGS}
    WORKING_DIRECTORY "${ARG_DIRECTORY}")
  set_tests_properties(${ARG_NAME} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    RUN_SERIAL TRUE)
endfunction()
