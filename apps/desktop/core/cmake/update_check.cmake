# Built-in address of the release feed; DOZE_VUZEVO_ZOD overrides it at run time.
set(VELK_FEED_URL "https://releases.velk.chat/desktop/latest.json" CACHE STRING
    "Built-in HTTPS address of the release feed")
if(NOT VELK_FEED_URL MATCHES "^https://[^\"\\\\ ]+/desktop/latest\\.json$")
  message(FATAL_ERROR "VELK_FEED_URL must be an https:// address ending in /desktop/latest.json")
endif()
target_compile_definitions(velk_desktop_core PRIVATE VELK_FEED_URL="${VELK_FEED_URL}")
