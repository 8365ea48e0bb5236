// The texts that describe the tool, made from the option table
// (options.h): --help and the manual page.
#pragma once

#include <string>

#include "app/options.h"

namespace oligotally {

// Every option grouped by task, each with its value, the values it takes,
// its default and one line of what it does.
std::string help_text();

// The same as a manual page in roff (man(7)), for section 1.
std::string man_page();

// The bracket --help puts after an option's line: its range and default
// ("1 to 15; default 6"), empty when it has neither.
std::string option_notes(const option_row& row);

// The heading of a task group in --help and the manual page.
const char* task_group_name(option_row::task_group task);

}  // namespace oligotally
