# The identity changes against a real gnome-keyring on a private bus.
add_test(NAME velk_desktop_core_real_keyring
  COMMAND ${CMAKE_SOURCE_DIR}/libs/velk-core/tests/keyring/with-keyring.sh env VELK_KEYRING_TEST=1
          $<TARGET_FILE:velk_desktop_core_tests> --gtest_filter=IntegrationKeyringIdentities.*)
set_tests_properties(velk_desktop_core_real_keyring PROPERTIES LABELS integration TIMEOUT 120)
