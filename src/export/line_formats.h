// The export line of one booking in the Kestrolan, GBODatacomp and XPlan formats.
#pragma once

#include <string>

#include "export/booking.h"

namespace punchvane {

// The line (without line end) of `booking` for `exportType`; SAP and an unknown type give the
// empty line. Raises nothing.
std::string formatExportLine(const Booking& booking, ExportType exportType);

}  // namespace punchvane
