// Compiled as part of the settings layer: the headers of its own layer and of the one below it are
// found.
#include "settings/settings_file.h"
#include "util/line_file.h"
