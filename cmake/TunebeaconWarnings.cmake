add_library(tunebeacon_warnings INTERFACE)
if(MSVC)
  target_compile_options(tunebeacon_warnings INTERFACE /W4 $<$<BOOL:${TUNEBEACON_WERROR}>:/WX>)
else()
  target_compile_options(tunebeacon_warnings INTERFACE -Wall -Wextra
    $<$<BOOL:${TUNEBEACON_WERROR}>:-Werror>)
endif()
# GCC 12 at -O3 (the Windows build, and the benchmarks' Release build on Linux) reports
# overlapping copies inside std::basic_string that cannot happen (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tunebeacon_warnings INTERFACE -Wno-restrict)
endif()
