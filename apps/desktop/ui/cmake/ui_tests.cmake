# Test executables of the Qt layer. Each runs through tests/isolate.py: fresh
# temporary REDO_VURO, HOME, XDG_RUNTIME_DIR and TEST_TMPDIR (usage counts
# off), a private session bus (dbus-run-session) and no system bus.

set(VELK_UI_ISOLATE ${CMAKE_CURRENT_LIST_DIR}/../tests/isolate.py)

# velk_add_ui_test(NAME <exe> SOURCES <files...> [LIBS <libs...>] [LABEL <label>]
#                  [XVFB])
# velk_add_ui_test(NAME <test> RUN <exe> [ARGS <args...>] [ENV <VAR=value...>] ...)
#   runs an existing test program again, with arguments and variables.
# A QtTest program under the offscreen platform with the software renderer;
# with XVFB, under xvfb-run with the xcb platform and Mesa's software GL.
function(velk_add_ui_test)
  cmake_parse_arguments(V "XVFB" "NAME;LABEL;RUN" "SOURCES;LIBS;ARGS;ENV" ${ARGN})
  if(NOT V_LABEL)
    set(V_LABEL ui)
  endif()
  if(V_RUN)
    set(exe ${V_RUN})
  else()
    set(exe ${V_NAME})
    add_executable(${V_NAME} ${V_SOURCES})
    target_link_libraries(${V_NAME} PRIVATE velk_desktop_ui velk_desktop_ui_test_support Qt6::Test ${V_LIBS})
    velk_warnings(${V_NAME})
  endif()
  set(wrap /usr/bin/python3 ${VELK_UI_ISOLATE})
  if(V_XVFB)
    list(APPEND wrap --xvfb)
    set(env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1)
    if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
      # Mesa's configuration reader deadlocks in the sanitizer's regexec;
      # sanitized builds draw in software without GLX.
      list(APPEND env QT_XCB_GL_INTEGRATION=none QT_QUICK_BACKEND=software)
    endif()
  else()
    set(env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software)
  endif()
  list(APPEND env ${V_ENV})
  add_test(NAME ${V_NAME} COMMAND ${wrap} -- $<TARGET_FILE:${exe}> ${V_ARGS})
  set_tests_properties(${V_NAME} PROPERTIES LABELS ${V_LABEL} TIMEOUT 180 ENVIRONMENT "${env}")
endfunction()

# The same under Xvfb.
function(velk_add_xvfb_test)
  velk_add_ui_test(${ARGN} XVFB)
endfunction()

# A D-Bus test: label integration; its private buses come from the isolation
# and the support library.
function(velk_add_dbus_test)
  velk_add_ui_test(${ARGN} LABEL integration)
endfunction()
