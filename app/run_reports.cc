#include "app/run_reports.h"

#include <exception>
#include <functional>
#include <string>

#include "app/review_page.h"
#include "app/run_driver.h"
#include "app/run_report.h"
#include "app/standard_error.h"

namespace kestrane {

namespace {

// Makes the report's text and writes it to |path|; false after a notice.
bool WriteOne(const std::string& path, const std::function<std::string()>& format) {
  std::string error;
  bool written = false;
  try {
    written = WriteReport(path, format(), &error);
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  if (!written) WriteNotice("Failed to write report '" + path + "' (" + error + ").");
  return written;
}

}  // namespace

int WriteReports(const RunSettings& settings, const RunRecord& run, const RunTotals& totals,
                 int status) {
  if (!WantsReport(settings)) return status;
  nlohmann::ordered_json document;
  try {
    document = ReportDocument(settings, run, totals, status);
  } catch (const std::exception& failure) {
    for (const std::string* path : {&settings.report_path, &settings.review_page_path}) {
      if (!path->empty()) {
        WriteNotice("Failed to write report '" + *path + "' (" + failure.what() + ").");
      }
    }
    return kExitFailure;
  }
  bool all_written = true;
  if (!settings.report_path.empty()) {
    all_written &= WriteOne(settings.report_path, [&] { return document.dump(2) + "\n"; });
  }
  if (!settings.review_page_path.empty()) {
    all_written &= WriteOne(settings.review_page_path, [&] { return FormatReviewPage(document); });
  }
  return all_written ? status : kExitFailure;
}

}  // namespace kestrane
