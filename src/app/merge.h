// The merge of part files into the result files of one run ("-merge").
#pragma once

#include "model/settings.h"

namespace oligotally {

class progress_meter;

// The merge ("-merge"): checks that the parts named in s.merge_parts are the
// K chains of one run, each exactly once, reads their counts, and writes the
// twenty result files of that run under s.out_filename (the base as given
// with -f) in the layout of s.short_output. Everything is checked before any
// file is written. Throws run_error: status 2 when the parts do not form one
// run (naming the part and the field), status 1 when a part cannot be read
// or is damaged, or a result file cannot be written.
class run_locks;

// With a report, its summary's text goes to the summary line of meter (when
// given and active). With locks: the merged run's output base is locked (see
// run_locks) once the parts' headers have named it, before any counts are
// read.
void merge_parts(run_settings& s, progress_meter* meter = nullptr, run_locks* locks = nullptr);

}  // namespace oligotally
