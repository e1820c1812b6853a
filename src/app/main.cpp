// Program entry of the Qt window. Without arguments the window runs; --once runs one export cycle
// headless (window/program_entry.h).

#include "db/connection_probes.h"
#include "platform/platform.h"
#include "ui/application.h"
#include "window/program_entry.h"

int main(int argc, char** argv) {
  punchvane::Platform& platform = punchvane::systemPlatform();
  punchvane::ConnectionProbes& probes = punchvane::systemConnectionProbes();
  return punchvane::runProgram(argc, argv, platform, probes, [&] {
    return punchvane::runApplication(argc, argv, platform, probes);
  });
}
