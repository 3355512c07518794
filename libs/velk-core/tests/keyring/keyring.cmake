# The secret store against a real gnome-keyring on a private bus, and against
# a session bus that is not there.
add_test(NAME velk_core_real_keyring
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-keyring.sh env VELK_KEYRING_TEST=1
          $<TARGET_FILE:velk_core_tests> --gtest_filter=IntegrationKeyring.*)
set_tests_properties(velk_core_real_keyring PROPERTIES LABELS integration TIMEOUT 120)
add_test(NAME velk_core_no_keyring COMMAND velk_core_tests --gtest_filter=IntegrationNoKeyring.*)
set_tests_properties(velk_core_no_keyring PROPERTIES LABELS integration TIMEOUT 60
  ENVIRONMENT "VELK_NO_KEYRING_TEST=1;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velk-bus"
  ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
