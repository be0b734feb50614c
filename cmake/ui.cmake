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
set(ASSET_ASM ${CMAKE_BINARY_DIR}/generated/assets_blob.S)
set(ASSET_TABLE ${CMAKE_BINARY_DIR}/generated/assets_table.cpp)

set(UI_BUILD_COMMANDS)
set(UI_BUILD_DEPENDS)
if(QUARN_BUILD_UI)
  if(NOT NPM)
    message(FATAL_ERROR "npm is needed to build the pages (scripts/setup installs it)")
  endif()
  # The folders recursively, the files beside them by name: a recursive pattern for those would walk
  # node_modules (every package.json, tsconfig.json and index.html in it) at each build's glob check.
  file(GLOB_RECURSE UI_INPUTS CONFIGURE_DEPENDS ${UI_DIR}/src/* ${UI_DIR}/public/*)
  file(GLOB UI_TOP_INPUTS CONFIGURE_DEPENDS ${UI_DIR}/index.html ${UI_DIR}/package.json ${UI_DIR}/package-lock.json
       ${UI_DIR}/vite.config.ts ${UI_DIR}/tsconfig*.json)
  list(APPEND UI_INPUTS ${UI_TOP_INPUTS})
  set(UI_BUILD_COMMANDS
    COMMAND ${CMAKE_COMMAND} -DUI_DIR=${UI_DIR} -DNPM=${NPM} -P ${CMAKE_SOURCE_DIR}/cmake/npm_ci.cmake
    COMMAND ${CMAKE_COMMAND} -E env QUARN_SETTINGS_FILE=${CMAKE_BINARY_DIR}/ui-settings.json
            QUARN_AUTOMATION=$<IF:$<BOOL:${QUARN_AUTOMATION}>,1,0> ${NPM} run --silent build --
            --outDir ${UI_DIST} --emptyOutDir)
  set(UI_BUILD_DEPENDS ${UI_INPUTS} ${CMAKE_BINARY_DIR}/ui-settings.json)
endif()

# The Vite build and the compression are one step. Ninja starts the ready steps in the order of its
# manifest, where CMake writes custom commands last. This step is ready at the start of a clean
# build, when few compilations are ready yet (the rest wait for the keeper), so it starts at once; a
# second step ready only when the first ended would queue behind every compilation ready by then,
# and the app's objects, which wait for the generated sources, with it.
add_custom_command(
  OUTPUT ${ASSET_ASM} ${ASSET_TABLE}
  ${UI_BUILD_COMMANDS}
  COMMAND ${CMAKE_COMMAND} -DDIST=${UI_DIST} -DBROTLI=${BROTLI} -DOUT_DIR=${CMAKE_BINARY_DIR}/generated
          -DWORK=${CMAKE_BINARY_DIR}/assets-br -DBENCH_ASSETS=$<BOOL:${QUARN_AUTOMATION}>
          -P ${CMAKE_SOURCE_DIR}/cmake/pack_assets.cmake
  WORKING_DIRECTORY ${UI_DIR}
  DEPENDS ${UI_BUILD_DEPENDS} ${CMAKE_SOURCE_DIR}/cmake/pack_assets.cmake
  COMMENT "Building and compressing the pages"
  VERBATIM)
set_source_files_properties(${ASSET_ASM} ${ASSET_TABLE} PROPERTIES GENERATED TRUE)
# Generated: the table compiles on its own rather than inside a unity file of the app.
set_source_files_properties(${ASSET_TABLE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set(QUARN_ASSET_SOURCES ${ASSET_ASM} ${ASSET_TABLE})
# The pages and their packing belong to a target of their own that waits for nothing: attached to
# quarn_app, they would wait for every library below it and start only when the native build is
# nearly done, putting the Vite build and the compression on the build's critical path. quarn_app
# does not depend on this target: its objects already wait for the generated sources, and the
# target's own (phony) step, last in the manifest, would hold them until every compilation ready
# before it had started.
add_custom_target(quarn_pages DEPENDS ${ASSET_ASM} ${ASSET_TABLE})
