// Every report a run's command line asks for: the JSON report and the
// review page, made from one report document.
#ifndef KESTRANE_APP_RUN_REPORTS_H_
#define KESTRANE_APP_RUN_REPORTS_H_

#include "app/command_line.h"
#include "app/run_record.h"
#include "app/run_summary.h"

namespace kestrane {

// Writes each report asked for and returns the exit status: |status|, or a
// failure when a report could not be made or written (said in a notice on
// standard error). Nothing thrown while a report is made ends the process:
// the areas are done with by then.
int WriteReports(const RunSettings& settings, const RunRecord& run, const RunTotals& totals,
                 int status);

}  // namespace kestrane

#endif  // KESTRANE_APP_RUN_REPORTS_H_
