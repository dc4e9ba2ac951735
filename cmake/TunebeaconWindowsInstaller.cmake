# The Windows setup program, build-win/Tunebeacon-<version>-setup.exe, made by NSIS from the
# built Tunebeacon.exe and its lang/ folder; packaging/windows/tunebeacon.nsi says what it does.
# Without makensis the build goes on without it.
find_program(TUNEBEACON_MAKENSIS makensis)
if(NOT TUNEBEACON_MAKENSIS)
  message(STATUS "makensis not found: no setup program (Debian's package nsis)")
  return()
endif()

# Windows's version resources take four numbers; the project's version may have fewer.
set(installer_version ${PROJECT_VERSION_MAJOR})
foreach(part MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    string(APPEND installer_version ".0")
  else()
    string(APPEND installer_version ".${PROJECT_VERSION_${part}}")
  endif()
endforeach()

# The language files this version ships, by name, for the uninstaller: a file the user put in
# lang\ (a translation of their own) is theirs to keep.
set(installer_lang_list ${CMAKE_BINARY_DIR}/installer_lang_files.nsh)
set(lines "")
foreach(source ${TUNEBEACON_LANG_FILES})
  get_filename_component(name ${source} NAME)
  string(APPEND lines "Delete \"$INSTDIR\\lang\\${name}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${installer_lang_list} CONTENT "${lines}" @ONLY)

set(TUNEBEACON_INSTALLER ${CMAKE_BINARY_DIR}/Tunebeacon-${PROJECT_VERSION}-setup.exe)
set(installer_script ${PROJECT_SOURCE_DIR}/packaging/windows/tunebeacon.nsi)
add_custom_command(OUTPUT ${TUNEBEACON_INSTALLER}
  COMMAND ${TUNEBEACON_MAKENSIS} -V2 -NOCD
          -DVERSION=${installer_version}
          -DPROGRAM_DIR=$<TARGET_FILE_DIR:tunebeacon>
          -DICON=${PROJECT_SOURCE_DIR}/assets/tunebeacon.ico
          -DOUTFILE=${TUNEBEACON_INSTALLER}
          -DLANG_FILES_NSH=${installer_lang_list}
          ${installer_script}
  DEPENDS tunebeacon tunebeacon_lang $<TARGET_FILE:tunebeacon> ${TUNEBEACON_LANG_FILES}
          ${installer_script} ${installer_lang_list} ${PROJECT_SOURCE_DIR}/assets/tunebeacon.ico
  COMMENT "Tunebeacon-${PROJECT_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(tunebeacon_installer ALL DEPENDS ${TUNEBEACON_INSTALLER})
