// The settings table of a study's page: each sample's settings from its
// result files, and from its own report what they do not record.
#pragma once

#include <string>
#include <vector>

#include "report/study.h"

namespace oligotally::study_page {

// Each sample's settings: what its result files record, and from its own
// report (found beside them) what they do not.
void settings_table(std::string& o, const std::vector<study_sample>& samples);

}  // namespace oligotally::study_page
