# Packaged assets and the page texts.
#
# The page files are templates: the build settings are filled in first, and
# every later step reads only the configured copies.
#   tamblin_assets      the Brotli asset table and the asset-scheme handler
#   tamblin_page_texts  the stylesheet and bridge script as plain text
set(TAMBLIN_SERVICE_ORIGIN "https://${TAMBLIN_SERVICE_DOMAIN}")

set(_page_source_dir "${PROJECT_SOURCE_DIR}/page")
set(_page_dir "${CMAKE_CURRENT_BINARY_DIR}/page")
set(_page_files index.html desktop.css desktop.js)
set(_pack_arguments "")
set(_pack_inputs "")
foreach(_file IN LISTS _page_files)
  configure_file("${_page_source_dir}/${_file}" "${_page_dir}/${_file}" @ONLY)
  list(APPEND _pack_arguments "/${_file}=${_page_dir}/${_file}")
  list(APPEND _pack_inputs "${_page_dir}/${_file}")
endforeach()

# Host tool that compresses the configured files into a C++ table.
add_executable(tamblin_pack_assets tools/pack_assets.cpp)
target_link_libraries(tamblin_pack_assets PRIVATE PkgConfig::BROTLI PkgConfig::SODIUM)

set(_packed_source "${CMAKE_CURRENT_BINARY_DIR}/generated/config/packaged_assets.cpp")
add_custom_command(
  OUTPUT "${_packed_source}"
  COMMAND tamblin_pack_assets "${_packed_source}" ${_pack_arguments}
  DEPENDS tamblin_pack_assets ${_pack_inputs}
  COMMENT "Packing page assets"
  VERBATIM)

add_library(tamblin_assets STATIC
  asset_request.cpp
  asset_table.cpp
  brotli_decode.cpp
  content_type.cpp
  csp_rewrite.cpp
  percent_decode.cpp
  "${_packed_source}")
target_include_directories(tamblin_assets PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(tamblin_assets PUBLIC tamblin_base tamblin_platform_api PRIVATE PkgConfig::BROTLI)
# Where the configured page files live, for tests and benchmarks that compare
# against them.
set_target_properties(tamblin_assets PROPERTIES TAMBLIN_PAGE_DIR "${_page_dir}")

add_library(tamblin_page_texts STATIC)
tamblin_embed_files(tamblin_page_texts HEADER page/texts.hpp NAMESPACE tamblin::page
  FILES desktop_css=${_page_dir}/desktop.css desktop_js=${_page_dir}/desktop.js)
