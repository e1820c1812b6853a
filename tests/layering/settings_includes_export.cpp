// Compiled as part of the settings layer: a header of the export layer above it must not be found.
#include "export/export_cycle.h"
