// The JSON report of a run (-report <file>): the command line, the module,
// each area in processing order with its outcome, its refreshed and skipped
// instances and the fields that changed, every warning, and the totals.
#ifndef KESTRANE_APP_RUN_REPORT_H_
#define KESTRANE_APP_RUN_REPORT_H_

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "app/command_line.h"
#include "app/run_record.h"
#include "app/run_summary.h"

namespace kestrane {

// The report as a document: what the JSON report holds and the review
// page shows.
nlohmann::ordered_json ReportDocument(const RunSettings& settings, const RunRecord& run,
                                      const RunTotals& totals, int exit_status);

// The JSON report's text.
std::string FormatReport(const RunSettings& settings, const RunRecord& run, const RunTotals& totals,
                         int exit_status);

// |time| as the report gives it: UTC, "2026-12-22T18:05:09Z".
std::string UtcTimeText(std::chrono::system_clock::time_point time);

// Writes the report to |path| in one replacement: the file is either absent
// or its old self or the complete report. A symbolic link to a file has the
// file it leads to replaced; a device or FIFO (a pipe of the shell, say) is
// written through in place. On failure returns false with the reason in
// |error|.
bool WriteReport(const std::string& path, const std::string& text, std::string* error);

}  // namespace kestrane

#endif  // KESTRANE_APP_RUN_REPORT_H_
