# Build-time settings: config/settings.json, overlaid by config/settings.test.json in a test build and by
# the file named by -DQUARN_SETTINGS, become generated/build_settings.h (native side) and
# ui-settings.json (pages). Nothing reads them at run time.
# -DQUARN_SETTINGS=<file>: a JSON file of the maker's own values (sign-in client, document service,
# update key, addresses), whose keys replace those of config/settings.json; scripts/run passes
# config/settings.local.json, the addresses of the local services of services/, when given none.
set(QUARN_SETTINGS "" CACHE FILEPATH "JSON file whose keys replace the build settings")

file(READ ${CMAKE_SOURCE_DIR}/config/settings.json QUARN_SETTINGS_JSON)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/settings.json)

function(quarn_overlay_settings file)
  file(READ ${file} overlay)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  string(JSON n LENGTH "${overlay}")
  math(EXPR last "${n} - 1")
  set(merged "${QUARN_SETTINGS_JSON}")
  if(n GREATER 0)
    foreach(i RANGE ${last})
      string(JSON key MEMBER "${overlay}" ${i})
      string(JSON type TYPE "${overlay}" ${key})
      string(JSON value GET "${overlay}" ${key})
      if(type STREQUAL "STRING")
        string(REPLACE "\\" "\\\\" value "${value}")
        string(REPLACE "\"" "\\\"" value "${value}")
        set(value "\"${value}\"")
      endif()
      string(JSON merged SET "${merged}" ${key} "${value}")
    endforeach()
  endif()
  set(QUARN_SETTINGS_JSON "${merged}" PARENT_SCOPE)
endfunction()

if(QUARN_AUTOMATION)
  quarn_overlay_settings(${CMAKE_SOURCE_DIR}/config/settings.test.json)
endif()
if(QUARN_SETTINGS)
  quarn_overlay_settings(${QUARN_SETTINGS})
endif()

# -DQUARN_DEMO=ON (scripts/run --demo, in build-demo/): the pages carry the sample course of demo/course/
# in place of the playlists it names; the Vite build reads the flag from the pages' settings.
option(QUARN_DEMO "Demo build: the sample course of demo/ in the pages" OFF)
if(QUARN_DEMO AND QUARN_AUTOMATION)
  message(FATAL_ERROR "QUARN_DEMO and QUARN_AUTOMATION exclude each other: the test build keeps its fixture playlist")
endif()
if(QUARN_DEMO)
  string(JSON QUARN_SETTINGS_JSON SET "${QUARN_SETTINGS_JSON}" demoCourse true)
endif()

function(quarn_setting out key)
  string(JSON value ERROR_VARIABLE err GET "${QUARN_SETTINGS_JSON}" ${ARGN} ${key})
  if(err)
    set(value "")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

foreach(pair
    "PRODUCT_NAME;productName" "VERSION;version" "DESCRIPTION;description" "IDENTIFIER;identifier"
    "MAKER_SITE;makerSite" "DOCS_SITE;docsSite" "CONTENT_BASE;contentBase" "RELEASE_DOWNLOADS;releaseDownloads"
    "UPDATE_FEED_BASE;updateFeedBase" "UPDATE_PUBLIC_KEY;updatePublicKey" "LEETCODE_HOST;leetcodeHost"
    "CODEFORCES_API;codeforcesApi" "CODEFORCES_SITE;codeforcesSite"
    "CODEFORCES_MIRROR_HOST;codeforcesMirrorHost" "GOOGLE_AUTH_BASE;googleAuthBase" "GOOGLE_TOKEN_BASE;googleTokenBase"
    "OAUTH_CLIENT_ID;oauthClientId" "OAUTH_CLIENT_SECRET;oauthClientSecret")
  list(GET pair 0 macro)
  list(GET pair 1 key)
  quarn_setting(value ${key})
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(QUARN_SETTING_${macro} "${value}")
endforeach()

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/quarn)
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/quarn/build_settings.h @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/ui-settings.json.tmp "${QUARN_SETTINGS_JSON}")
file(COPY_FILE ${CMAKE_BINARY_DIR}/ui-settings.json.tmp ${CMAKE_BINARY_DIR}/ui-settings.json ONLY_IF_DIFFERENT)
add_custom_target(quarn_generated_settings)
