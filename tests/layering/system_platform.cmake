# Which source files may take the system's own platform (systemPlatform(), platform/platform.h):
# the platform's files (src/platform/) and the programs' entries (src/app/, the Windows window's
# wWinMain in src/winui/winui_main.cpp). Every other file reaches the system through the Platform,
# or the part of it, that its caller hands down, so that a test's platform reaches all of it.
# Comment lines do not count. Run as
#   cmake -DSOURCE_DIR=<the project's root> -P system_platform.cmake
# and fails naming every file out of its place.

set(allowed "^src/platform/" "^src/app/" "^src/winui/winui_main\\.cpp$")

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
list(SORT sources)

set(misplaced)
foreach(source IN LISTS sources)
  set(place_allowed FALSE)
  foreach(place IN LISTS allowed)
    if(source MATCHES "${place}")
      set(place_allowed TRUE)
    endif()
  endforeach()
  if(place_allowed)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" calls REGEX "systemPlatform[ \t]*\\(")
  foreach(line IN LISTS calls)
    if(NOT line MATCHES "^[ \t]*//")
      list(APPEND misplaced "${source}")
      break()
    endif()
  endforeach()
endforeach()

if(misplaced)
  list(JOIN misplaced "\n  " text)
  message(FATAL_ERROR "The system's platform taken outside the programs' entries:\n  ${text}")
endif()
