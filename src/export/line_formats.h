// The export line of one booking in the Kestrolan, GBODatacomp and XPlan formats.
#pragma once

#include <string>

#include "export/booking.h"

namespace punchvane {

// The line (without line end) of `booking` for `exportType`, matched without regard to the case
// of A-Z and without trimming. Any other type text gives the empty line. Raises nothing.
std::string formatExportLine(const Booking& booking, const std::string& exportType);

}  // namespace punchvane
