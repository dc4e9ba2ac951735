add_library(tunebeacon_warnings INTERFACE)
if(MSVC)
  target_compile_options(tunebeacon_warnings INTERFACE /W4 $<$<BOOL:${TUNEBEACON_WERROR}>:/WX>)
else()
  target_compile_options(tunebeacon_warnings INTERFACE -Wall -Wextra
    $<$<BOOL:${TUNEBEACON_WERROR}>:-Werror>)
endif()
