# Builds the page with Vite into the build tree and turns its output folder
# into a C++ table of brotli streams (tarnel_embedded_page).
find_program(NPM_PROGRAM npm REQUIRED)

add_executable(embed_assets config/embed/embed_assets.cc)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI)

set(PAGE_DIST ${CMAKE_BINARY_DIR}/page-dist)
set(PAGE_STAMP ${CMAKE_BINARY_DIR}/page-dist.stamp)
file(GLOB_RECURSE PAGE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/ui/src/*
  ${CMAKE_SOURCE_DIR}/ui/public/*)
list(FILTER PAGE_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
add_custom_command(
  OUTPUT ${PAGE_STAMP}
  COMMAND ${NPM_PROGRAM} run --silent build -- --outDir ${PAGE_DIST} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${PAGE_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
  DEPENDS ${PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/ui/index.html ${CMAKE_SOURCE_DIR}/ui/vite.config.ts
          ${CMAKE_SOURCE_DIR}/ui/package-lock.json ${CMAKE_SOURCE_DIR}/ui/tsconfig.json
  COMMENT "Building the page"
  VERBATIM)

set(EMBEDDED_CC ${CMAKE_BINARY_DIR}/embedded_assets.cc)
add_custom_command(
  OUTPUT ${EMBEDDED_CC}
  COMMAND embed_assets ${PAGE_DIST} ${EMBEDDED_CC}
  DEPENDS embed_assets ${PAGE_STAMP}
  COMMENT "Embedding the page"
  VERBATIM)

add_library(tarnel_embedded_page STATIC ${EMBEDDED_CC})
target_link_libraries(tarnel_embedded_page PUBLIC tarnel_config)
