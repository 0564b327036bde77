// The review page of a run whose every recorded text is fuzzed: the page is
// its fixed parts around the report data, the data holds no byte that
// could end its element or start markup, and it reads back as the report.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "app/review_page.h"
#include "app/run_report.h"
#include "fuzz/fuzz_file.h"
#include "fuzz/fuzzed_run.h"

using namespace kestrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::FuzzedRun fuzzed = fuzz::MakeFuzzedRun(data, size);
  const nlohmann::ordered_json report =
      ReportDocument(fuzzed.settings, fuzzed.run, fuzzed.totals, fuzzed.exit_status);
  const std::string page = FormatReviewPage(report);
  const std::string start = kReviewPageStart;
  const std::string end = kReviewPageEnd;
  if (page.size() < start.size() + end.size() || page.compare(0, start.size(), start) != 0 ||
      page.compare(page.size() - end.size(), end.size(), end) != 0) {
    fuzz::Fail("the page is not its fixed parts around the data");
  }
  const std::string embedded = page.substr(start.size(), page.size() - start.size() - end.size());
  if (embedded.find_first_of("<>&") != std::string::npos ||
      embedded.find("\xE2\x80\xA8") != std::string::npos ||
      embedded.find("\xE2\x80\xA9") != std::string::npos) {
    fuzz::Fail("a byte of the run's texts stands in the page as markup");
  }
  if (!nlohmann::ordered_json::accept(embedded) ||
      nlohmann::ordered_json::parse(embedded) != report) {
    fuzz::Fail("the embedded data does not read back as the report");
  }
  return 0;
}
