# Installs the units (punchvaned.service and the template punchvaned@.service) with ExecStart
# naming the installed punchvaned. Run by the install step, with PUNCHVANE_UNIT_SOURCES (the units'
# paths), PUNCHVANE_UNIT_STAGING (a directory for the edited copies), PUNCHVANE_UNIT_DIR and
# PUNCHVANE_BIN_DIR set (packaging/CMakeLists.txt).
set(bin_dir "${PUNCHVANE_BIN_DIR}")
if(NOT IS_ABSOLUTE "${bin_dir}")
  set(bin_dir "${CMAKE_INSTALL_PREFIX}/${bin_dir}")
endif()
set(unit_dir "${PUNCHVANE_UNIT_DIR}")
if(NOT IS_ABSOLUTE "${unit_dir}")
  set(unit_dir "${CMAKE_INSTALL_PREFIX}/${unit_dir}")
endif()

foreach(source IN LISTS PUNCHVANE_UNIT_SOURCES)
  get_filename_component(name "${source}" NAME)
  file(READ "${source}" unit)
  string(REPLACE "ExecStart=/usr/bin/punchvaned " "ExecStart=${bin_dir}/punchvaned " unit "${unit}")
  file(WRITE "${PUNCHVANE_UNIT_STAGING}/${name}" "${unit}")
  file(INSTALL DESTINATION "${unit_dir}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
    WORLD_READ FILES "${PUNCHVANE_UNIT_STAGING}/${name}")
endforeach()
