// The JSON report of a run whose every recorded text is fuzzed (module and
// area names, tags, template names of refreshed and skipped instances,
// labels, paths, warnings, errors), with fuzzed field values and
// positions: the report is always made, always parses as JSON, has every
// area, and floats that JSON has no number for keep their value as the
// strings "NaN", "Infinity" and "-Infinity".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "app/run_report.h"
#include "fuzz/fuzz_file.h"
#include "fuzz/fuzzed_run.h"

using namespace kestrane;

namespace {

bool Keeps(float value, const nlohmann::json& shown) {
  if (std::isnan(value)) return shown == "NaN";
  if (std::isinf(value)) return shown == (value > 0 ? "Infinity" : "-Infinity");
  return shown.is_number() && shown.get<double>() == static_cast<double>(value);
}

void CheckPositions(const RunRecord& run, const nlohmann::json& report) {
  for (std::size_t a = 0; a < run.areas.size(); ++a) {
    const std::vector<InstanceRecord>& instances = run.areas[a].instances;
    const nlohmann::json& shown = report["areas"][a]["instances"];
    if (shown.size() != instances.size()) fuzz::Fail("an instance is missing from the report");
    for (std::size_t i = 0; i < instances.size(); ++i) {
      const nlohmann::json& position = shown[i]["position"];
      if (!instances[i].has_position) {
        if (!position.is_null()) fuzz::Fail("a position appeared in the report");
        continue;
      }
      for (std::size_t k = 0; k < 3; ++k) {
        if (!Keeps(instances[i].position[k], position[k]))
          fuzz::Fail("a position lost its value in the report");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::FuzzedRun fuzzed = fuzz::MakeFuzzedRun(data, size);
  std::string text;
  try {
    text = FormatReport(fuzzed.settings, fuzzed.run, fuzzed.totals, fuzzed.exit_status);
  } catch (const std::exception&) {
    fuzz::Fail("making the report threw");
  }
  if (!nlohmann::json::accept(text)) fuzz::Fail("the report is not JSON");
  const nlohmann::json report = nlohmann::json::parse(text);
  if (report["areas"].size() != fuzzed.run.areas.size())
    fuzz::Fail("an area is missing from the report");
  CheckPositions(fuzzed.run, report);
  return 0;
}
