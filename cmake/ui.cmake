# The pages: npm ci when needed, the Vite build into <build>/ui-dist, then every file brotli-compressed
# into the asset table that the program serves (generated/assets_blob.S and generated/assets_table.cpp).
# Each build folder has its pages of its own: the test build's (test seams, fixture playlist) and the
# demo build's (sample course) never reach the release's asset table through a shared folder.
find_program(NPM npm)
find_program(BROTLI brotli REQUIRED)

set(UI_DIR ${CMAKE_SOURCE_DIR}/ui)
if(QUARN_BUILD_UI)
  set(UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
else()
  set(UI_DIST ${UI_DIR}/dist)
endif()
set(UI_STAMP ${CMAKE_BINARY_DIR}/ui-build.stamp)
set(ASSET_ASM ${CMAKE_BINARY_DIR}/generated/assets_blob.S)
set(ASSET_TABLE ${CMAKE_BINARY_DIR}/generated/assets_table.cpp)

if(QUARN_BUILD_UI)
  if(NOT NPM)
    message(FATAL_ERROR "npm is needed to build the pages (scripts/setup installs it)")
  endif()
  file(GLOB_RECURSE UI_INPUTS CONFIGURE_DEPENDS
    ${UI_DIR}/src/* ${UI_DIR}/public/* ${UI_DIR}/index.html ${UI_DIR}/package.json ${UI_DIR}/package-lock.json
    ${UI_DIR}/vite.config.ts ${UI_DIR}/tsconfig*.json)
  add_custom_command(
    OUTPUT ${UI_STAMP}
    COMMAND ${CMAKE_COMMAND} -DUI_DIR=${UI_DIR} -DNPM=${NPM} -P ${CMAKE_SOURCE_DIR}/cmake/npm_ci.cmake
    COMMAND ${CMAKE_COMMAND} -E env QUARN_SETTINGS_FILE=${CMAKE_BINARY_DIR}/ui-settings.json
            QUARN_AUTOMATION=$<IF:$<BOOL:${QUARN_AUTOMATION}>,1,0> ${NPM} run --silent build --
            --outDir ${UI_DIST} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${UI_STAMP}
    WORKING_DIRECTORY ${UI_DIR}
    DEPENDS ${UI_INPUTS} ${CMAKE_BINARY_DIR}/ui-settings.json
    COMMENT "Building the pages"
    VERBATIM)
else()
  add_custom_command(OUTPUT ${UI_STAMP} COMMAND ${CMAKE_COMMAND} -E touch ${UI_STAMP})
endif()

add_custom_command(
  OUTPUT ${ASSET_ASM} ${ASSET_TABLE}
  COMMAND ${CMAKE_COMMAND} -DDIST=${UI_DIST} -DBROTLI=${BROTLI} -DOUT_DIR=${CMAKE_BINARY_DIR}/generated
          -DWORK=${CMAKE_BINARY_DIR}/assets-br -DBENCH_ASSETS=$<BOOL:${QUARN_AUTOMATION}>
          -P ${CMAKE_SOURCE_DIR}/cmake/pack_assets.cmake
  DEPENDS ${UI_STAMP} ${CMAKE_SOURCE_DIR}/cmake/pack_assets.cmake
  COMMENT "Compressing the page assets"
  VERBATIM)
set_source_files_properties(${ASSET_ASM} ${ASSET_TABLE} PROPERTIES GENERATED TRUE)
# The table is generated from the pages and waits for their build: it compiles alone, so that the
# app's own files need not wait with it.
set_source_files_properties(${ASSET_TABLE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set(QUARN_ASSET_SOURCES ${ASSET_ASM} ${ASSET_TABLE})
# The pages and their packing belong to a target of their own that waits for nothing: attached to
# quarn_app, they would wait for every library below it and start only when the native build is
# nearly done, putting the Vite build and the compression on the build's critical path.
add_custom_target(quarn_pages DEPENDS ${ASSET_ASM} ${ASSET_TABLE})
