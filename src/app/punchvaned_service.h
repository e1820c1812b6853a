// The export service of punchvaned as each platform runs it, and the options the platform's
// service manager adds to punchvaned's own. punchvaned_posix.cpp serves Linux: systemd starts the
// program, which logs to standard error (the journal) and stops on SIGTERM or SIGINT; there are no
// options of its own. punchvaned_windows.cpp serves Windows: the Service Control Manager starts it
// (or it runs in the console), it logs to the event log and stops on the manager's Stop or
// Shutdown (or Ctrl+C); --service, --install-service, --remove-service, --name and --account are
// its options. On both the program directory is the executable's folder unless --dir names
// another, and --install-service registers the service with that directory; the Windows setup
// (packaging/windows/punchvane.nsi) passes --dir %ProgramData%\Punchvane. The build picks one of
// the two files.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "db/connection_probes.h"
#include "platform/platform.h"

namespace punchvane {

class PlatformService {
 public:
  // Sets the platform's default program directory, before the command line can set another.
  PlatformService();
  ~PlatformService();
  PlatformService(const PlatformService&) = delete;
  PlatformService& operator=(const PlatformService&) = delete;

  // The usage lines and the help of the platform's options, each line ending in a line break;
  // empty where there are none.
  static const char* usage();
  static const char* help();

  // Takes `arg` when it is one of the platform's options or the value one of them waits for:
  // std::nullopt when it is not, an empty text when it is taken, the usage error otherwise.
  std::optional<std::string> takeOption(const std::string& arg);
  // Checks the platform's options once all are read: the usage error, or an empty text.
  std::string finishOptions();
  // The platform's option that was given, for a usage error when another mode than the service
  // was chosen too; empty when none was.
  std::string givenOption() const;

  // Runs what the platform's options chose: the export service (with the metrics file, when
  // there is one) or the service's installation or removal. Returns the exit code.
  int run(const std::optional<std::string>& metricsFile, Platform& platform,
          ConnectionProbes& probes);

 private:
  struct Options;
  std::unique_ptr<Options> options_;
};

}  // namespace punchvane
