# Placeholder until the asset pipeline lands: an empty table.
add_library(tamblin_assets STATIC assets_placeholder.cpp)
target_include_directories(tamblin_assets PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(tamblin_assets PUBLIC tamblin_platform_api)
