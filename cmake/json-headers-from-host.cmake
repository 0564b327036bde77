# nlohmann-json is headers only, the same for every target: the cross build
# uses the host's /usr/include/nlohmann (package nlohmann-json3-dev), seen
# through a directory of its own so that no other host header is in reach.
set(KESTRANE_JSON_HEADERS /usr/include/nlohmann CACHE PATH "nlohmann-json headers")
if(NOT EXISTS ${KESTRANE_JSON_HEADERS}/json.hpp)
  message(FATAL_ERROR "No nlohmann-json headers in ${KESTRANE_JSON_HEADERS}: install nlohmann-json3-dev")
endif()
set(json_include ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${json_include})
if(NOT EXISTS ${json_include}/nlohmann)
  file(CREATE_LINK ${KESTRANE_JSON_HEADERS} ${json_include}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${json_include}
  INTERFACE_INCLUDE_DIRECTORIES ${json_include})
