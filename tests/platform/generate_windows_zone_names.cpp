// Linux only (ICU). Writes src/platform/windows_zone_names.h to standard output:
// scripts/generate-windows-zone-names.sh runs it.
#include <cstdio>
#include <exception>

#include "platform/icu_windows_zones.h"

int main() {
  try {
    const std::string header =
        punchvane::test::windowsZoneNamesHeader(punchvane::test::icuWindowsZoneTable());
    std::fwrite(header.data(), 1, header.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "generate_windows_zone_names: %s\n", e.what());
    return 1;
  }
}
