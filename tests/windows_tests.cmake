# The unit suite for Windows, cross-built with googletest compiled from the sources Debian
# ships (/usr/src/googletest) and run under Wine as one test. The tests that run the built
# programs, lean on POSIX (permissions, links, signals, terminals, strace) or on a browser
# are left out here; the Linux suite runs them.
set(BREVOCK_GTEST_SOURCE /usr/src/googletest CACHE PATH "googletest's sources")
if(NOT EXISTS ${BREVOCK_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "googletest's sources are not in ${BREVOCK_GTEST_SOURCE}: the tests are left out")
  return()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${BREVOCK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(windows_test_sources
  test_files.cpp bar_test.cpp dragon_test.cpp editor_fixture.cpp editor_npc_test.cpp editor_setup_test.cpp
  editor_text_test.cpp editor_widgets_test.cpp fight_phrases_test.cpp file_system_test.cpp
  folders_test.cpp
  forest_test.cpp game_beside_night_test.cpp host_numbers_test.cpp inn_test.cpp keys_test.cpp
  mail_replies_test.cpp message_files_test.cpp night_writes_test.cpp npc_day_fixture.cpp
  player_fights_test.cpp player_record_test.cpp random_mail_test.cpp romance_test.cpp
  shop_and_master_test.cpp status_screen_test.cpp windows_back_end_test.cpp)
list(TRANSFORM windows_test_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
add_executable(brevock_tests ${windows_test_sources})
target_link_libraries(brevock_tests PRIVATE brevock_editor brevock_engine brevock_generator
                                            brevock_bulletin brevock_sample gtest_main)
target_compile_definitions(brevock_tests PRIVATE BREVOCK_BIN_DIR="${CMAKE_BINARY_DIR}"
                                                 BREVOCK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_test(NAME windows_unit_suite COMMAND brevock_tests)
