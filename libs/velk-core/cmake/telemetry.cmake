# Built-in defaults of the usage counts; config.toml's posthog_key and
# posthog_host override them at run time.
set(VELK_USAGE_KEY "phc_Msv82vzN0jLrwNErINJeBCsdUeXSZjcjmAWEGQ0dC9BX" CACHE STRING
    "Built-in project key of the usage-count service (4-character prefix, 44 letters and digits)")
set(VELK_USAGE_HOST "https://usage.velk.chat" CACHE STRING
    "Built-in HTTPS address of the usage-count service")
string(LENGTH "${VELK_USAGE_KEY}" velk_usage_key_length)
if(velk_usage_key_length EQUAL 48)
  string(SUBSTRING "${VELK_USAGE_KEY}" 0 4 velk_usage_key_prefix)
  string(SUBSTRING "${VELK_USAGE_KEY}" 4 44 velk_usage_key_body)
endif()
if(NOT velk_usage_key_length EQUAL 48 OR NOT velk_usage_key_prefix MATCHES "^[A-Za-z0-9_]+$"
   OR NOT velk_usage_key_body MATCHES "^[A-Za-z0-9]+$")
  message(FATAL_ERROR "VELK_USAGE_KEY must be 48 characters: a 4-character prefix and 44 letters and digits")
endif()
if(NOT VELK_USAGE_HOST MATCHES "^https://[^\"\\\\ ]+$")
  message(FATAL_ERROR "VELK_USAGE_HOST must be an https:// address")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/usage_defaults.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/velk/core/telemetry/defaults.hpp @ONLY)
target_include_directories(velk_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
