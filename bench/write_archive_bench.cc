// -writearchive beside the same refresh in directory form: a generated
// module of a builder's shape refreshed by the built tool, once unpacked in
// its directory and once packed as a .mod written back into, the two taking
// turns. The counter "archive_over_directory" is the ratio of their times;
// "archive_unsaved_s" is the same archive refreshed without the option
// (nothing saved, status 1), the share of the time that reading an archived
// module costs before anything is written.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "module_shapes.h"
#include "support/app/generated_module.h"
#include "support/app/module_archive.h"
#include "support/app/run_program.h"
#include "support/common/temp_dir.h"

using namespace kestrane;

namespace {

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The run's seconds, or -1 when it ended with another status than |status|.
double TimedRun(const std::vector<std::string>& arguments, const std::string& tmp, int status = 0) {
  const auto start = std::chrono::steady_clock::now();
  const apptest::ProgramResult result = apptest::RunProgram(KESTRANE_BINARY, arguments, tmp);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  return result.exit_status == status ? seconds : -1;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

void BM_WriteArchiveBesideDirectory(benchmark::State& state) {
  const char* wanted = std::getenv("KESTRANE_BENCH_SHAPE");
  const std::string shape_name = wanted != nullptr ? wanted : "nwn2_297_areas";
  NamedShape named{nullptr, {}};
  for (const NamedShape& shape : ModuleShapes())
    if (shape_name == shape.name) named = shape;
  if (named.name == nullptr) {
    state.SkipWithError("unknown KESTRANE_BENCH_SHAPE");
    return;
  }
  TempDir dir;
  const apptest::GeneratedModule module = apptest::GenerateModule(dir.Join("game"), named.shape);
  const std::string tmp = dir.Join("tmp");
  testfs::MakeDirectories(tmp);
  const std::string pristine = dir.Join("pristine");
  const std::string pristine_archive = dir.Join("pristine.mod");
  testfs::WriteFile(
      pristine_archive,
      apptest::PackDirectory(module.module_directory,
                             apptest::ModuleArchiveOptions(named.shape.nwn1 ? 16 : 32)));
  const std::string q_module = apptest::ShellQuote(module.module_directory);
  const std::string q_archive = apptest::ShellQuote(module.module_directory + ".mod");
  if (!Shell("mv " + q_module + " " + apptest::ShellQuote(pristine))) {
    state.SkipWithError("cannot set the module aside");
    return;
  }
  // Thousands of template names: the command line goes in a response file.
  std::string lines;
  for (const std::string& argument : apptest::FullRefreshArguments(module, named.shape))
    lines += argument + "\n";
  testfs::WriteFile(dir.Join("refresh.txt"), lines);
  const std::vector<std::string> directory_args = {"@" + dir.Join("refresh.txt")};
  const std::vector<std::string> archive_args = {"@" + dir.Join("refresh.txt"), "-writearchive"};

  double directory_seconds = 0, archive_seconds = 0, unsaved_seconds = 0;
  int round = 0;
  for (auto _ : state) {
    double times[2] = {0, 0};
    // The two take turns at going first.
    for (int turn = 0; turn < 2; ++turn) {
      const bool archive = (turn + round) % 2 == 1;
      if (archive) {
        Shell("rm -rf " + q_module + " && cp " + apptest::ShellQuote(pristine_archive) + " " +
              q_archive);
        times[1] = TimedRun(archive_args, tmp);
      } else {
        Shell("rm -f " + q_archive + " && rm -rf " + q_module + " && cp -r " +
              apptest::ShellQuote(pristine) + " " + q_module);
        times[0] = TimedRun(directory_args, tmp);
      }
    }
    Shell("rm -rf " + q_module + " && cp " + apptest::ShellQuote(pristine_archive) + " " +
          q_archive);
    const double unsaved = TimedRun(directory_args, tmp, 1);
    if (times[0] < 0 || times[1] < 0 || unsaved < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    directory_seconds += times[0];
    archive_seconds += times[1];
    unsaved_seconds += unsaved;
    state.SetIterationTime(times[1]);
    ++round;
  }
  state.counters["directory_s"] = directory_seconds / round;
  state.counters["archive_s"] = archive_seconds / round;
  state.counters["archive_unsaved_s"] = unsaved_seconds / round;
  state.counters["archive_over_directory"] = archive_seconds / directory_seconds;
  state.SetLabel(shape_name);
}

BENCHMARK(BM_WriteArchiveBesideDirectory)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
