# Which source files may include the system's own headers: those of POSIX, ICU and libsystemd
# only the platform's files (src/platform/) and the systemd notifier of the service, those of
# Connector/C only the database layer (src/db/). Run as
#   cmake -DSOURCE_DIR=<the project's root> -P system_headers.cmake
# and fails naming every include out of its place.

set(system_headers
  "unistd\\.h" "fcntl\\.h" "sys/[^>]+" "signal\\.h" "poll\\.h" "netdb\\.h" "netinet/[^>]+"
  "arpa/[^>]+" "dirent\\.h" "langinfo\\.h" "locale\\.h" "pwd\\.h" "unicode/[^>]+"
  "systemd/[^>]+")
set(client_headers "mysql\\.h" "errmsg\\.h" "mysqld_error\\.h")

# Files that may include the system's headers: the platform, the notifier.
set(system_allowed "^src/platform/" "^src/service/systemd_notifier\\.cpp$")
# Files that still call the system themselves, until their calls move behind the platform.
set(system_not_yet_moved)

list(JOIN system_headers "|" system_pattern)
list(JOIN client_headers "|" client_pattern)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
list(SORT sources)

set(misplaced)
foreach(source IN LISTS sources)
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS includes)
    if(line MATCHES "<(${system_pattern})>")
      set(allowed FALSE)
      foreach(place IN LISTS system_allowed system_not_yet_moved)
        if(source MATCHES "${place}")
          set(allowed TRUE)
        endif()
      endforeach()
      if(NOT allowed)
        list(APPEND misplaced "${source}: ${line} (only the platform's files)")
      endif()
    elseif(line MATCHES "<(${client_pattern})>" AND NOT source MATCHES "^src/db/")
      list(APPEND misplaced "${source}: ${line} (only the database layer)")
    endif()
  endforeach()
endforeach()

if(misplaced)
  list(JOIN misplaced "\n  " text)
  message(FATAL_ERROR "System headers out of their place:\n  ${text}")
endif()
