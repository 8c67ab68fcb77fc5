# Avatar background layers: image sequences and a base image or colour drawn
# back to front into one texture behind an avatar, and the base of the
# avatar layer's handle objects.
find_package(nlohmann_json 3 REQUIRED)

dz_add_component(dz_avatar_background
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/base_handle_object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/background_layer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/avatar_background.cpp
  PUBLIC_INCLUDES
    ${CMAKE_SOURCE_DIR}/du_zadero/src
    ${CMAKE_SOURCE_DIR}/du_zadero/include
  DEPS dz_effect_frame_sequence dz_effect_module dz_gl dz_resources dz_utils
       nlohmann_json::nlohmann_json)
