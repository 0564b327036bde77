// -writearchive beside the same refresh in directory form: a generated
// module of a builder's shape refreshed by the built tool, once unpacked in
// its directory and once packed as a .mod written back into, the two taking
// turns. The counter "archive_over_directory" is the ratio of their times,
// "archive_peak_over_directory" that of their peak memory (both runs' own,
// measured by peak_memory); "archive_unsaved_s" is the same archive
// refreshed without the option (nothing saved, status 1), where every area
// is extracted into the working directory. Each round also checks the
// result: the same log as the directory's run, and the archive unpacked
// gives exactly the files the directory's run left.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "containers/erf_container.h"
#include "module_shapes.h"
#include "support/app/generated_module.h"
#include "support/app/module_archive.h"
#include "support/app/run_program.h"
#include "support/common/temp_dir.h"
#include "support/containers/container_reads.h"

using namespace kestrane;

namespace {

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Timed {
  double seconds = -1;  // -1 when the run ended with another status
  double peak_megabytes = 0;
  std::string log;
};

// The run through peak_memory, which measures the run's own peak.
Timed TimedRun(const std::vector<std::string>& arguments, const std::string& tmp, int status = 0) {
  const std::string report = tmp + ".peak";
  std::vector<std::string> wrapped = {report, KESTRANE_BINARY};
  wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
  const auto start = std::chrono::steady_clock::now();
  const apptest::ProgramResult result = apptest::RunProgram(PEAK_MEMORY_BINARY, wrapped, tmp);
  Timed timed;
  if (result.exit_status == status)
    timed.seconds = Seconds(std::chrono::steady_clock::now() - start);
  std::ifstream peak(report);
  long kilobytes = 0;
  peak >> kilobytes;
  timed.peak_megabytes = static_cast<double>(kilobytes) / 1024.0;
  timed.log = result.output;
  return timed;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

using Files = std::map<std::string, std::vector<std::uint8_t>>;

Files ReadDirectory(const std::string& directory) {
  Files files;
  for (const std::string& name : testfs::ListNames(directory))
    files[name] = testfs::ReadFile(directory + "/" + name);
  return files;
}

// The archive's resources as the files of a directory module, by name.
Files Unpack(const std::string& archive, bool nwn1) {
  ErfContainer container(archive, nwn1 ? ErfNameWidth::kShort16 : ErfNameWidth::kLong32);
  Files files;
  for (FileIndex i = 0; i < container.GetEncapsulatedFileCount(); ++i) {
    ResRef name{};
    ResType type = 0;
    container.GetEncapsulatedFileEntry(i, &name, &type);
    files[std::string(name.ref_str, strnlen(name.ref_str, sizeof(name.ref_str))) + "." +
          ResTypeToExtension(type)] = containertest::ExtractByIndex(container, i);
  }
  return files;
}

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
  // The directory form holds what the archive holds, under the names the
  // archive gives them (lower case), so that the two runs read the same.
  testfs::RemoveTree(module.module_directory);
  testfs::MakeDirectories(pristine);
  for (const auto& [name, bytes] : Unpack(pristine_archive, named.shape.nwn1))
    testfs::WriteFile(pristine + "/" + name, bytes);
  // Thousands of template names: the command line goes in a response file.
  std::string lines;
  for (const std::string& argument : apptest::FullRefreshArguments(module, named.shape))
    lines += argument + "\n";
  testfs::WriteFile(dir.Join("refresh.txt"), lines);
  const std::vector<std::string> directory_args = {"@" + dir.Join("refresh.txt")};
  const std::vector<std::string> archive_args = {"@" + dir.Join("refresh.txt"), "-writearchive"};

  double directory_seconds = 0, archive_seconds = 0, unsaved_seconds = 0;
  double directory_peak = 0, archive_peak = 0;
  int round = 0;
  for (auto _ : state) {
    Timed runs[2];
    Files refreshed, unpacked;
    // The two take turns at going first.
    for (int turn = 0; turn < 2; ++turn) {
      const bool archive = (turn + round) % 2 == 1;
      if (archive) {
        Shell("rm -rf " + q_module + " && cp " + apptest::ShellQuote(pristine_archive) + " " +
              q_archive);
        runs[1] = TimedRun(archive_args, tmp);
        unpacked = Unpack(module.module_directory + ".mod", named.shape.nwn1);
      } else {
        Shell("rm -f " + q_archive + " && rm -rf " + q_module + " && cp -r " +
              apptest::ShellQuote(pristine) + " " + q_module);
        runs[0] = TimedRun(directory_args, tmp);
        refreshed = ReadDirectory(module.module_directory);
      }
    }
    if (runs[1].log != runs[0].log || unpacked != refreshed) {
      state.SkipWithError("the archive's run does not give what the directory's run gives");
      return;
    }
    Shell("rm -rf " + q_module + " && cp " + apptest::ShellQuote(pristine_archive) + " " +
          q_archive);
    const Timed unsaved = TimedRun(directory_args, tmp, 1);
    if (runs[0].seconds < 0 || runs[1].seconds < 0 || unsaved.seconds < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    directory_seconds += runs[0].seconds;
    archive_seconds += runs[1].seconds;
    unsaved_seconds += unsaved.seconds;
    directory_peak = std::max(directory_peak, runs[0].peak_megabytes);
    archive_peak = std::max(archive_peak, runs[1].peak_megabytes);
    state.SetIterationTime(runs[1].seconds);
    ++round;
  }
  state.counters["directory_s"] = directory_seconds / round;
  state.counters["archive_s"] = archive_seconds / round;
  state.counters["archive_unsaved_s"] = unsaved_seconds / round;
  state.counters["archive_over_directory"] = archive_seconds / directory_seconds;
  state.counters["directory_peak_mb"] = directory_peak;
  state.counters["archive_peak_mb"] = archive_peak;
  state.counters["archive_mb"] =
      static_cast<double>(testfs::ReadFile(pristine_archive).size()) / (1024.0 * 1024.0);
  state.counters["archive_peak_over_directory"] = archive_peak / directory_peak;
  state.SetLabel(shape_name);
}

BENCHMARK(BM_WriteArchiveBesideDirectory)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
