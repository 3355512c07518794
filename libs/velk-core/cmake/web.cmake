# Built-in address of the web service; VODA_RER overrides it at run time.
set(VELK_WEB_URL "https://velk.chat" CACHE STRING "Built-in HTTPS address of the web service")
if(NOT VELK_WEB_URL MATCHES "^https://[^\"\\\\ ]+$")
  message(FATAL_ERROR "VELK_WEB_URL must be an https:// address")
endif()
target_compile_definitions(velk_core PRIVATE VELK_WEB_URL="${VELK_WEB_URL}")
