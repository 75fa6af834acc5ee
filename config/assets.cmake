# Packaged assets and the page texts.
#
# The page files come filled in from page/ (see page/CMakeLists.txt); only
# those copies are packed.
#   tamblin_assets      the Brotli asset table and the asset-scheme handler
get_target_property(_page_dir tamblin_page_texts TAMBLIN_PAGE_DIR)
get_target_property(_page_files tamblin_page_texts TAMBLIN_PAGE_FILES)
set(_pack_arguments "")
set(_pack_inputs "")
foreach(_file IN LISTS _page_files)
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
  DEPENDS tamblin_pack_assets tamblin_page_files ${_pack_inputs}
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
