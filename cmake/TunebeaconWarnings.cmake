add_library(tunebeacon_warnings INTERFACE)
if(MSVC)
  target_compile_options(tunebeacon_warnings INTERFACE /W4 $<$<BOOL:${TUNEBEACON_WERROR}>:/WX>)
else()
  target_compile_options(tunebeacon_warnings INTERFACE -Wall -Wextra
    $<$<BOOL:${TUNEBEACON_WERROR}>:-Werror>)
endif()
# The mingw-w64 GCC 12 of the Windows build, at -O3, reports overlapping copies inside
# std::basic_string that cannot happen (GCC bug 105329).
if(CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tunebeacon_warnings INTERFACE -Wno-restrict)
endif()
