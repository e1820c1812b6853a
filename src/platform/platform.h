// The program's one door to the operating system, in parts by concern: the files with the export
// directory's lock (file_system.h), the clock (time_source.h), the locale's line order, zones and
// formats (locale_source.h), and the process with its host and log stream (process_access.h). The
// layers above never call the system themselves; they reach it through a Platform, the system's
// own (systemPlatform()) or one a test hands in. A test's platform that changes a few calls
// derives from PlatformWrapper (platform_wrapper.h) and overrides only those. Each platform's
// implementation lives in files of its own (posix_*.cpp, windows_*.cpp); the build picks them.
// The database connection's own checks of the system (a password file, a host's address, a TCP
// connect) are the database layer's, handed down beside the Platform (db/connection_probes.h).
//
// Nothing here raises unless a caller's callback does, or a part says otherwise.
#pragma once

#include "platform/file_system.h"
#include "platform/locale_source.h"
#include "platform/process_access.h"
#include "platform/time_source.h"

namespace punchvane {

class Platform : public FileSystem, public TimeSource, public LocaleSource, public ProcessAccess {
 public:
  ~Platform() override = default;
};

// The system's platform, for the whole process.
Platform& systemPlatform();

}  // namespace punchvane
