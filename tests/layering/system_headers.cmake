# Which source files may include the system's own headers: those of POSIX, ICU and libsystemd
# only the platform's files (src/platform/), the database connection's probes
# (src/db/posix_connection_probes.cpp) and the service's systemd manager, those of Connector/C
# only the database layer (src/db/), and those of Win32 (windows.h, winsock2.h, shlwapi.h,
# commctrl.h, ...) only the Windows platform's files (src/platform/windows_*), the database
# connection's probes on Windows (src/db/windows_connection_probes.cpp), the Windows service host
# (src/winservice/), the Windows window (src/winui/), and among the tests the Windows files
# (windows_*) and tests/windows/. Run as
#   cmake -DSOURCE_DIR=<the project's root> -P system_headers.cmake
# and fails naming every include out of its place.

set(system_headers
  "unistd\\.h" "fcntl\\.h" "sys/[^>]+" "signal\\.h" "poll\\.h" "netdb\\.h" "netinet/[^>]+"
  "arpa/[^>]+" "dirent\\.h" "langinfo\\.h" "locale\\.h" "pwd\\.h" "unicode/[^>]+"
  "systemd/[^>]+")
set(client_headers "mysql\\.h" "errmsg\\.h" "mysqld_error\\.h")
# Win32's headers: every win*.h (windows.h, winsock2.h, winsvc.h, winreg.h, wincrypt.h, ...) and
# the others a Windows program reaches for. The names are matched whatever their letter case.
set(win32_headers
  "win[a-z0-9_]*\\.h" "ws2[a-z0-9_]*\\.h" "wspiapi\\.h" "mswsock\\.h" "iphlpapi\\.h"
  "shlwapi\\.h" "shellapi\\.h" "shlobj[a-z_]*\\.h" "shobjidl[a-z_]*\\.h" "commctrl\\.h"
  "commdlg\\.h" "objbase\\.h" "ole2\\.h" "oleauto\\.h" "uxtheme\\.h" "dwmapi\\.h"
  "bcrypt\\.h" "ncrypt\\.h" "sddl\\.h" "aclapi\\.h" "accctrl\\.h" "lm[a-z]*\\.h" "psapi\\.h"
  "tlhelp32\\.h" "userenv\\.h" "wtsapi32\\.h" "evntprov\\.h" "dbghelp\\.h" "io\\.h"
  "direct\\.h" "conio\\.h" "process\\.h" "[a-z]+api\\.h" "[a-z]*apiset\\.h")

# Files that may include the system's headers: the platform, the connection's probes, the systemd
# manager.
set(system_allowed "^src/platform/" "^src/db/posix_connection_probes\\.cpp$"
  "^src/service/systemd_service_manager\\.cpp$")
# Files that still call the system themselves, until their calls move behind the platform.
set(system_not_yet_moved)

# Files that may include Win32's headers.
set(win32_allowed "^src/platform/windows_[^/]*$" "^src/db/windows_connection_probes\\.cpp$"
  "^src/winservice/" "^src/winui/"
  "^tests/([^/]+/)?windows_[^/]*$" "^tests/windows/")

list(JOIN system_headers "|" system_pattern)
list(JOIN client_headers "|" client_pattern)
list(JOIN win32_headers "|" win32_pattern)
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

file(GLOB_RECURSE all_sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.h"
  "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/tests/*.h" "${SOURCE_DIR}/tests/*.cpp"
  "${SOURCE_DIR}/bench/*.h" "${SOURCE_DIR}/bench/*.cpp")
list(SORT all_sources)
foreach(source IN LISTS all_sources)
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS includes)
    string(TOLOWER "${line}" lower_line)
    if(lower_line MATCHES "<(${win32_pattern})>")
      set(allowed FALSE)
      foreach(place IN LISTS win32_allowed)
        if(source MATCHES "${place}")
          set(allowed TRUE)
        endif()
      endforeach()
      if(NOT allowed)
        list(APPEND misplaced "${source}: ${line} (only the Windows platform's files)")
      endif()
    endif()
  endforeach()
endforeach()

if(misplaced)
  list(JOIN misplaced "\n  " text)
  message(FATAL_ERROR "System headers out of their place:\n  ${text}")
endif()
