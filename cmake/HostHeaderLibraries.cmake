# A cross build takes the header-only libraries (Boost, RapidJSON) from the build machine's
# Debian packages. Only their own folders are put on the include path: /usr/include as a
# whole would put the build machine's C library in front of the target's.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()
set(TUNEBEACON_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(library boost rapidjson)
  if(NOT EXISTS /usr/include/${library})
    message(FATAL_ERROR "/usr/include/${library} is missing: run tools/install-deps")
  endif()
  file(MAKE_DIRECTORY ${TUNEBEACON_HOST_HEADERS})
  file(CREATE_LINK /usr/include/${library} ${TUNEBEACON_HOST_HEADERS}/${library} SYMBOLIC)
endforeach()
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_INCLUDE_DIR ${TUNEBEACON_HOST_HEADERS} CACHE PATH "Boost headers" FORCE)
include_directories(SYSTEM ${TUNEBEACON_HOST_HEADERS})
