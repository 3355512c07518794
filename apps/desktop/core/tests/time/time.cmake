# Time labels under a zone set by CTest for the whole process.
add_executable(velk_desktop_time_tests ${CMAKE_CURRENT_LIST_DIR}/labels_test.cpp)
target_link_libraries(velk_desktop_time_tests PRIVATE velk_desktop_core GTest::gtest GTest::gtest_main)
velk_warnings(velk_desktop_time_tests)
foreach(zone Berlin Utc)
  add_test(NAME velk_desktop_time_labels_${zone} COMMAND velk_desktop_time_tests --gtest_filter=TimeLabels${zone}.*)
endforeach()
set_tests_properties(velk_desktop_time_labels_Berlin PROPERTIES LABELS unit ENVIRONMENT TZ=Europe/Berlin)
set_tests_properties(velk_desktop_time_labels_Utc PROPERTIES LABELS unit ENVIRONMENT TZ=UTC)
