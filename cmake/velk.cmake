# Shared helpers for the project's own targets.

# Warnings as errors for the project's own code only (VELK_WERROR; the fuzz
# preset's clang warns on other things than g++ and only reports them).
function(velk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${VELK_WERROR}>:-Werror>)
endfunction()

# velk_library(NAME <target> DEPS <public deps...> [PRIVATE <private deps...>])
# Sources: src/*.cpp (recursively); headers: include/.
function(velk_library)
  cmake_parse_arguments(V "" "NAME" "DEPS;PRIVATE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(NOT srcs)
    # A library whose first sources have not landed yet.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${V_NAME}_empty.cpp)
    file(WRITE ${stub} "")
    set(srcs ${stub})
  endif()
  add_library(${V_NAME} STATIC ${srcs})
  target_include_directories(${V_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${V_NAME} PUBLIC ${V_DEPS} PRIVATE ${V_PRIVATE})
  velk_warnings(${V_NAME})
endfunction()

# velk_tests(NAME <exe> DEPS <libs...> [SUPPORT_DEPS <libs...>])
# Sources: tests/*.cpp. tests/support/*.cpp, when present, becomes the library
# <exe without _tests>_test_support (test peers and fixtures other libraries'
# tests may link too). Suites named Integration* are labelled integration,
# Ui* ui, all others unit.
function(velk_tests)
  cmake_parse_arguments(V "" "NAME" "DEPS;SUPPORT_DEPS" ${ARGN})
  string(REGEX REPLACE "_tests$" "_test_support" support ${V_NAME})
  file(GLOB support_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  if(support_srcs)
    add_library(${support} STATIC ${support_srcs})
    target_include_directories(${support} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${support} PUBLIC ${V_DEPS} ${V_SUPPORT_DEPS} GTest::gtest GTest::gmock)
    target_compile_definitions(${support} PUBLIC
      VELK_CONFORMANCE_DIR="${VELK_CONFORMANCE_DIR}"
      VELK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      VELK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    velk_warnings(${support})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${V_NAME} ${srcs})
  target_link_libraries(${V_NAME} PRIVATE ${V_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(support_srcs)
    target_link_libraries(${V_NAME} PRIVATE ${support})
  endif()
  target_include_directories(${V_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${V_NAME} PRIVATE
    VELK_CONFORMANCE_DIR="${VELK_CONFORMANCE_DIR}"
    VELK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  velk_warnings(${V_NAME})
  # Tests are labelled by suite name prefix: Integration* and Ui* suites get
  # those labels, everything else is unit.
  gtest_discover_tests(${V_NAME}
    TEST_FILTER "-Integration*:Ui*"
    PROPERTIES LABELS unit
    DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${V_NAME}
    TEST_FILTER "Integration*"
    TEST_SUFFIX ""
    PROPERTIES LABELS integration TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${V_NAME}
    TEST_FILTER "Ui*"
    PROPERTIES LABELS ui TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endfunction()
