# The outside sites' page scripts (src/sites/scripts/*.js, *.css) become string constants of
# generated/quarn/sites_scripts.h at configure time: kScript_<file name with "." as "_">.
file(GLOB QUARN_SITES_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/sites/scripts/*.js
     ${CMAKE_SOURCE_DIR}/src/sites/scripts/*.css)
set(body "// Generated from src/sites/scripts at configure time; do not edit.\n#pragma once\n\n#include <string_view>\n\nnamespace quarn::sites::scripts {\n")
foreach(file IN LISTS QUARN_SITES_SCRIPTS)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  get_filename_component(name ${file} NAME)
  string(REPLACE "." "_" name "${name}")
  file(READ ${file} text)
  string(APPEND body "inline constexpr std::string_view k_${name} = R\"quarnjs(${text})quarnjs\";\n")
endforeach()
string(APPEND body "}  // namespace quarn::sites::scripts\n")
file(WRITE ${CMAKE_BINARY_DIR}/generated/quarn/sites_scripts.h.tmp "${body}")
file(COPY_FILE ${CMAKE_BINARY_DIR}/generated/quarn/sites_scripts.h.tmp ${CMAKE_BINARY_DIR}/generated/quarn/sites_scripts.h
     ONLY_IF_DIFFERENT)
