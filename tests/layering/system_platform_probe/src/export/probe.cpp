// A file of the export layer that takes the system's platform itself: the check
// layering/system_platform.cmake refuses it (the test layering_system_platform_probe).
#include "platform/platform.h"

namespace punchvane {

void probe() { systemPlatform().now(); }

}  // namespace punchvane
