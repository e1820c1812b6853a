// The export line of one booking in the Kestrolan, GBODatacomp and XPlan formats.
#pragma once

#include <string>

#include "export/booking.h"
#include "util/integer_text.h"

namespace punchvane {

// The line (without line end) of `booking` for `exportType`; SAP and an unknown type give the
// empty line. A Kestrolan line has pieces of 4 characters for the badge number and 2 for the
// booking code: a value whose text (with its minus sign) is longer raises ConversionError, e.g.
// "badge number 12345 does not fit the Kestrolan line's 4 characters", so the row fails like any
// other that cannot be converted. Its date and time pieces hold the first 2 characters of their
// values' texts. The other formats raise nothing.
std::string formatExportLine(const Booking& booking, ExportType exportType);

}  // namespace punchvane
