// A file of the service layer that takes the system's connection probes itself: the check
// layering/system_platform.cmake refuses it (the test layering_system_connection_probes_probe).
#include "db/connection_probes.h"

namespace punchvane {

void probe() { systemConnectionProbes().addressKind("127.0.0.1"); }

}  // namespace punchvane
