# Which source files may take the system's own platform (systemPlatform(), platform/platform.h) or
# the system's connection probes (systemConnectionProbes(), db/connection_probes.h): the files that
# declare and define them (src/platform/; the probes' src/db/connection_probes.h,
# posix_connection_probes.cpp and windows_connection_probes.cpp) and the programs' entries
# (src/app/, the Windows window's wWinMain in src/winui/winui_main.cpp). Every other file reaches
# the system through the Platform, or the part of it, and the probes that its caller hands down,
# so that a test's platform and probes reach all of it. Comment lines do not count. Run as
#   cmake -DSOURCE_DIR=<the project's root> -P system_platform.cmake
# and fails naming every file out of its place.

set(platform_allowed "^src/platform/" "^src/app/" "^src/winui/winui_main\\.cpp$")
set(probes_allowed "^src/db/connection_probes\\.h$"
  "^src/db/(posix|windows)_connection_probes\\.cpp$" "^src/app/" "^src/winui/winui_main\\.cpp$")

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
list(SORT sources)

set(misplaced)
foreach(taken IN ITEMS platform probes)
  if(taken STREQUAL "platform")
    set(call "systemPlatform")
  else()
    set(call "systemConnectionProbes")
  endif()
  foreach(source IN LISTS sources)
    set(place_allowed FALSE)
    foreach(place IN LISTS ${taken}_allowed)
      if(source MATCHES "${place}")
        set(place_allowed TRUE)
      endif()
    endforeach()
    if(place_allowed)
      continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" calls REGEX "${call}[ \t]*\\(")
    foreach(line IN LISTS calls)
      if(NOT line MATCHES "^[ \t]*//")
        list(APPEND misplaced "${source} (${call}())")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

if(misplaced)
  list(JOIN misplaced "\n  " text)
  message(FATAL_ERROR "The system's platform or probes taken outside the programs' entries:\n  "
                      "${text}")
endif()
