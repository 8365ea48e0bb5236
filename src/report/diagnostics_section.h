// The report page's chain diagnostics section: how far each randomised
// genome moved from the real one and from the previous genome of its chain.
#pragma once

#include <string>

#include "engine/diagnostics.h"

namespace oligotally::report_page {

// The section, or a note that the run did not record the diagnostics (null).
void diagnostics_section(std::string& o, const chain_diagnostics* d);

}  // namespace oligotally::report_page
