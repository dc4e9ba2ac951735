# GoogleTest for a cross build: Debian ships its sources, not libraries for the target, so
# they are built here with the cross compiler, only as far as the tests link them.
set(TUNEBEACON_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${TUNEBEACON_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "${TUNEBEACON_GOOGLETEST_SOURCE} is missing: run tools/install-deps")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${TUNEBEACON_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
