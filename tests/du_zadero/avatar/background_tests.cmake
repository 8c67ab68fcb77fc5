# GL: avatar background layers over packages built by the test.
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
dz_add_test(test_dz_avatar_background
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/avatar_background_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/base_handle_object_test.cpp
          ${CMAKE_SOURCE_DIR}/tests/du_zadero/effect/package/effect_package_kit.cpp
  DEPS dz_avatar_background dz_effect_manager dz_gl_test_fixture sdk_model_test_kit ZLIB::ZLIB
       nlohmann_json::nlohmann_json
  INCLUDES ${CMAKE_SOURCE_DIR}/tests/du_zadero/effect/package ${DZ_STB_INCLUDE})
