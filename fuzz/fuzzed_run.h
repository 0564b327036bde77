// A run's record made of fuzzed bytes, for the harnesses of the report
// writers: every text a run records (the command line, module and area
// names, tags, paths, template names of refreshed and skipped instances,
// field labels and values, errors and warnings) comes from the input.
#ifndef KESTRANE_FUZZ_FUZZED_RUN_H_
#define KESTRANE_FUZZ_FUZZED_RUN_H_

#include <cstddef>
#include <cstdint>

#include "app/command_line.h"
#include "app/run_record.h"
#include "app/run_summary.h"

namespace kestrane {

namespace fuzz {

struct FuzzedRun {
  RunSettings settings;
  RunRecord run;
  RunTotals totals;
  int exit_status = 0;
};

FuzzedRun MakeFuzzedRun(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz

}  // namespace kestrane

#endif  // KESTRANE_FUZZ_FUZZED_RUN_H_
