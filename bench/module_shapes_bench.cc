// Full refreshes of generated modules of the sizes builders have, timed in
// the same run against two yardsticks: `cp -r` of the module directory and
// a floor program that does only the reads and writes a refresh must do
// (bench/refresh_floor.cc), run once on one thread and once on all. For
// every shape it reports the tool's time with one worker and with all, the
// ratios to both yardsticks, and the tool's peak memory. A
// second family doubles one dimension at a time (areas, instances per area,
// fields per instance, template names) and reports the cost of a doubling.
//
// With KESTRANE_REFERENCE_BINARY=<another build's kestrane> in the
// environment, every iteration also runs that program with one worker and
// with all, interleaved with this build's runs on the same fresh copies, and
// a second table gives both builds' medians and the ratios this/reference:
// two trees compared on one machine in one run. The two take turns at
// going first. KESTRANE_BENCH_ITERATIONS=<n> sets the number of iterations
// of every shape.
//
// Each shape is also measured in the JSON form that builders keep under
// version control (-sourcetree on a generated source tree of the same
// module): the tool with all workers against a floor that reads the tree's
// inputs and writes and flushes its outputs on as many threads, against the
// binary form's time in the same run, and its peak memory against the
// largest area file times the workers.
//
// Each run of the tool, the floor and the copy starts from a fresh copy of
// the module; the figures are medians of the iterations.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "module_shapes.h"
#include "support/app/generated_module.h"
#include "support/app/generated_source_tree.h"
#include "support/app/run_program.h"
#include "support/common/temp_dir.h"

using namespace kestrane;

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

using apptest::GeneratedModule;
using apptest::ModuleShape;

constexpr std::uint64_t kMegabyte = 1024 * 1024;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The defaults describe a program that could not be started: no time, no memory, status -1.
struct Timed {
  double seconds = 0;
  double peak_megabytes = 0;
  int status = -1;
};

// Runs a program with standard output into |log|, standard error discarded
// and its temporary directory in |tmp|; the peak memory is the child's own.
Timed RunTimed(const std::vector<std::string>& arguments, const std::string& log,
               const std::string& tmp) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The log is truncated on each run, so it holds the output of the latest run only. ToolTakesJobs
  // relies on that when it searches the log.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string peak_report = log + ".peak";
  // The program is started through a helper that receives the report path first and the real
  // command after it. The array only points into strings owned elsewhere, so those must stay alive
  // and unchanged until the spawn.
  std::vector<char*> argv = {const_cast<char*>(PEAK_MEMORY_BINARY),
                             const_cast<char*>(peak_report.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string tmpdir = "TMPDIR=" + tmp;
  std::vector<char*> envp;
  // Copies the environment without an inherited TMPDIR, so the entry added below is the only one
  // and there is no doubt which applies.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) envp.push_back(*e);
  }
  envp.push_back(const_cast<char*>(tmpdir.c_str()));
  envp.push_back(nullptr);
  Timed timed;
  // The clock runs from before the spawn until the wait returns, so process start and the helper's
  // own work are part of the time, equally for the tool and the floor.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return timed;
  int status = 0;
  waitpid(pid, &status, 0);
  timed.seconds = Seconds(std::chrono::steady_clock::now() - start);
  // Read only after the wait, when the helper has ended. If the report is missing, the peak stays
  // 0 without affecting the status.
  std::ifstream peak(peak_report);
  long kilobytes = 0;
  peak >> kilobytes;
  timed.peak_megabytes = static_cast<double>(kilobytes) / 1024.0;
  // A normal exit gives the exit code; an end by signal gives -1, which callers see as a failure
  // too.
  timed.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return timed;
}

// Works on its own copy because it sorts. With an even count it takes the upper of the two middle
// values, so {1, 2, 3, 4} gives 3; the benchmarks here use 3 or 5 iterations, where the middle is
// exact.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A generated module with a pristine copy to restore before every run.
class BenchModule {
 public:
  explicit BenchModule(const ModuleShape& shape) : shape_(shape) {
    module_ = apptest::GenerateModule(dir_.Join("game"), shape);
    pristine_ = dir_.Join("pristine");
    testfs::MakeDirectories(pristine_);
    // Must happen before any program touches the module, since each later restore starts from this
    // copy. The target does not exist yet, so cp creates it under that name instead of placing the
    // module inside it.
    Shell("cp -r " + Quote(module_.module_directory) + " " + Quote(pristine_ + "/module"));
    tmp_ = dir_.Join("tmp");
    testfs::MakeDirectories(tmp_);
    floor_list_ = dir_.Join("floor.list");
    std::ofstream list(floor_list_);
    // Writes the work list of the floor program: for each area one file to read and one to write,
    // then each template to read. The two file vectors are used with the same index and must match
    // in order.
    for (std::size_t a = 0; a < module_.git_files.size(); ++a) {
      list << "R " << module_.are_files[a] << "\nW " << module_.git_files[a] << "\n";
    }
    for (const std::string& file : module_.template_files) list << "R " << file << "\n";
    arguments_ = apptest::FullRefreshArguments(module_, shape);
    // RunTimed expects a complete command, so the tool's path goes in front of its arguments.
    arguments_.insert(arguments_.begin(), KESTRANE_BINARY);
  }

  // Adds the module's JSON source tree, with its own pristine copy and
  // floor list.
  void MakeSourceTree() {
    tree_ = apptest::MakeSourceTree(module_, dir_.Join("Module Src"));
    Shell("cp -r " + Quote(tree_.directory) + " " + Quote(pristine_ + "/tree"));
    tree_floor_list_ = dir_.Join("tree_floor.list");
    std::ofstream list(tree_floor_list_);
    for (std::size_t a = 0; a < tree_.git_files.size(); ++a) {
      list << "R " << tree_.are_files[a] << "\nW " << tree_.git_files[a] << "\n";
    }
    for (const std::string& file : tree_.template_files) list << "R " << file << "\n";
    tree_arguments_ = apptest::SourceTreeArguments(arguments_, tree_.directory);
  }

  void RestoreTree() {
    const std::string target = Quote(tree_.directory);
    Shell("rm -rf " + target + " && cp -r " + Quote(pristine_ + "/tree") + " " + target);
  }

  Timed TreeFloor(int threads) {
    return RunTimed({REFRESH_FLOOR_BINARY, "-threads", std::to_string(threads), tree_floor_list_},
                    dir_.Join("floor.log"), tmp_);
  }

  Timed TreeTool(int jobs) {
    std::vector<std::string> arguments = tree_arguments_;
    arguments.insert(arguments.end(), {"-jobs", std::to_string(jobs)});
    return RunTimed(arguments, dir_.Join("tree.log"), tmp_);
  }

  const apptest::GeneratedSourceTree& tree() const { return tree_; }

  // Times `cp -r` of the module directory, which also restores it.
  double Restore() {
    // The old directory is removed first, outside the timing; otherwise cp would put the copy
    // inside it and the changes of the last run would remain.
    const std::string target = Quote(module_.module_directory);
    Shell("rm -rf " + target);
    const auto start = std::chrono::steady_clock::now();
    Shell("cp -r " + Quote(pristine_ + "/module") + " " + target);
    return Seconds(std::chrono::steady_clock::now() - start);
  }

  Timed Floor(int threads) {
    return RunTimed({REFRESH_FLOOR_BINARY, "-threads", std::to_string(threads), floor_list_},
                    dir_.Join("floor.log"), tmp_);
  }

  // |jobs| 0 runs the tool without the option; |binary| empty runs this
  // build's tool. The log goes to |log_name| in the module's directory.
  Timed Tool(int jobs, const std::string& binary = "", const std::string& log_name = "tool.log") {
    std::vector<std::string> arguments = arguments_;
    if (!binary.empty()) arguments.front() = binary;
    if (jobs > 0) arguments.insert(arguments.end(), {"-jobs", std::to_string(jobs)});
    return RunTimed(arguments, dir_.Join(log_name), tmp_);
  }

  bool ToolTakesJobs(const std::string& binary = "") {
    Restore();
    Tool(1, binary);
    return Log("tool.log").find("Unrecognized command line argument") == std::string::npos;
  }

  std::string Log(const std::string& log_name) const {
    std::ifstream log(dir_.Join(log_name));
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  }

  const GeneratedModule& module() const { return module_; }

 private:
  static std::string Quote(const std::string& text) { return apptest::ShellQuote(text); }
  static void Shell(const std::string& command) {
    // A failed command is reported but does not stop the benchmark.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  }

  ModuleShape shape_;
  TempDir dir_;
  GeneratedModule module_;
  std::string pristine_;
  std::string tmp_;
  std::string floor_list_;
  std::vector<std::string> arguments_;
  apptest::GeneratedSourceTree tree_;
  std::string tree_floor_list_;
  std::vector<std::string> tree_arguments_;
};

struct ShapeFigures {
  std::string name;
  double megabytes = 0;
  double largest_megabytes = 0;
  int instances = 0;
  int refreshes = 0;
  int templates = 0;
  double copy = 0, floor = 0, floor_all = 0, one_worker = 0, all_workers = 0;
  double peak_one = 0, peak_all = 0;
  int status = 0;
  // The reference program's figures, when one is given.
  bool has_reference = false;
  double reference_one = 0, reference_all = 0;
  double reference_peak_one = 0, reference_peak_all = 0;
  int reference_status = 0;
  bool logs_differ = false;  // the two programs' standard output differed
  // The JSON source tree of the module, when measured: all workers.
  bool has_tree = false;
  double tree_megabytes = 0, tree_largest_megabytes = 0;
  double tree_floor_all = 0, tree_all = 0, tree_binary_all = 0, tree_peak_all = 0;
  int tree_status = 0;
  bool tree_log_differs = false;  // from the binary form's log
};

// The benchmarks append their figures here while they run, and main prints them once the last has
// ended.
std::vector<ShapeFigures>& Results() {
  static std::vector<ShapeFigures> results;
  return results;
}

// KESTRANE_BENCH_WORKERS=<n> takes n for all workers, for a machine that
// others share.
int AllWorkers() {
  const char* workers = std::getenv("KESTRANE_BENCH_WORKERS");
  if (workers != nullptr && std::atoi(workers) > 0) return std::atoi(workers);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Medians of one program's runs with one worker and with all.
struct ToolRuns {
  std::vector<double> one, all, peak_one, peak_all;
  int status = 0;

  void AddOne(const Timed& timed) {
    one.push_back(timed.seconds);
    peak_one.push_back(timed.peak_megabytes);
    status |= timed.status;
  }
  void AddAll(const Timed& timed) {
    all.push_back(timed.seconds);
    peak_all.push_back(timed.peak_megabytes);
    status |= timed.status;
  }
};

// |reference| empty measures this build's tool only.
void MeasureShape(benchmark::State& state, const std::string& name, const ModuleShape& shape,
                  const std::string& reference, bool with_tree) {
  BenchModule module(shape);
  if (with_tree) module.MakeSourceTree();
  std::vector<double> tree_floor_all, tree_all, tree_binary_all, tree_peak_all;
  int tree_status = 0;
  bool tree_log_differs = false;
  const bool jobs = module.ToolTakesJobs();
  const bool has_reference = !reference.empty();
  const bool reference_jobs = has_reference && module.ToolTakesJobs(reference);
  std::vector<double> copy, floor, floor_all;
  ToolRuns runs, reference_runs;
  bool logs_differ = false;
  // One program's run on a fresh copy, with |workers| or without -jobs.
  auto tool = [&](bool reference_program, int workers) {
    module.Restore();
    if (!reference_program) return module.Tool(jobs ? workers : 0);
    return module.Tool(reference_jobs ? workers : 0, reference, "reference.log");
  };
  int iteration = 0;
  for (auto _ : state) {
    copy.push_back(module.Restore());
    floor.push_back(module.Floor(1).seconds);
    module.Restore();
    floor_all.push_back(module.Floor(AllWorkers()).seconds);
    // The two programs take turns at going first, so that neither always
    // finds the caches as the other left them.
    const bool reference_first = iteration++ % 2 == 1;
    if (has_reference && reference_first) reference_runs.AddOne(tool(true, 1));
    runs.AddOne(tool(false, 1));
    if (has_reference && !reference_first) reference_runs.AddOne(tool(true, 1));
    if (has_reference) logs_differ |= module.Log("reference.log") != module.Log("tool.log");
    if (has_reference && reference_first) reference_runs.AddAll(tool(true, AllWorkers()));
    runs.AddAll(tool(false, AllWorkers()));
    if (has_reference && !reference_first) reference_runs.AddAll(tool(true, AllWorkers()));
    if (has_reference) logs_differ |= module.Log("reference.log") != module.Log("tool.log");
    if (with_tree) {
      // The binary form's run just before, on the same machine as it is now.
      module.Restore();
      tree_binary_all.push_back(module.Tool(jobs ? AllWorkers() : 0).seconds);
      module.RestoreTree();
      tree_floor_all.push_back(module.TreeFloor(AllWorkers()).seconds);
      module.RestoreTree();
      const Timed timed = module.TreeTool(AllWorkers());
      tree_all.push_back(timed.seconds);
      tree_peak_all.push_back(timed.peak_megabytes);
      tree_status |= timed.status;
      tree_log_differs |= module.Log("tree.log") != module.Log("tool.log");
    }
    state.SetIterationTime(runs.all.back());
  }
  ShapeFigures figures;
  figures.name = name;
  figures.megabytes = static_cast<double>(module.module().git_bytes) / kMegabyte;
  figures.largest_megabytes = static_cast<double>(module.module().largest_git_bytes) / kMegabyte;
  figures.instances = module.module().instances;
  figures.refreshes = module.module().refreshes;
  figures.templates = static_cast<int>(module.module().template_names.size());
  figures.copy = Median(copy);
  figures.floor = Median(floor);
  figures.floor_all = Median(floor_all);
  figures.one_worker = Median(runs.one);
  figures.all_workers = Median(runs.all);
  figures.peak_one = Median(runs.peak_one);
  figures.peak_all = Median(runs.peak_all);
  figures.status = runs.status;
  if (has_reference) {
    figures.has_reference = true;
    figures.reference_one = Median(reference_runs.one);
    figures.reference_all = Median(reference_runs.all);
    figures.reference_peak_one = Median(reference_runs.peak_one);
    figures.reference_peak_all = Median(reference_runs.peak_all);
    figures.reference_status = reference_runs.status;
    figures.logs_differ = logs_differ;
    state.counters["ref_1_s"] = figures.reference_one;
    state.counters["ref_all_s"] = figures.reference_all;
    state.counters["one_to_ref"] = figures.one_worker / figures.reference_one;
    state.counters["all_to_ref"] = figures.all_workers / figures.reference_all;
  }
  if (with_tree) {
    figures.has_tree = true;
    figures.tree_megabytes = static_cast<double>(module.tree().git_bytes) / kMegabyte;
    figures.tree_largest_megabytes =
        static_cast<double>(module.tree().largest_git_bytes) / kMegabyte;
    figures.tree_floor_all = Median(tree_floor_all);
    figures.tree_all = Median(tree_all);
    figures.tree_binary_all = Median(tree_binary_all);
    figures.tree_peak_all = Median(tree_peak_all);
    figures.tree_status = tree_status;
    figures.tree_log_differs = tree_log_differs;
    state.counters["json_all_s"] = figures.tree_all;
    state.counters["json_to_floor"] = figures.tree_all / figures.tree_floor_all;
    state.counters["json_to_binary"] = figures.tree_all / figures.tree_binary_all;
  }
  state.counters["tool_1_s"] = figures.one_worker;
  state.counters["tool_all_s"] = figures.all_workers;
  state.counters["cp_r_s"] = figures.copy;
  state.counters["floor_s"] = figures.floor;
  state.counters["floor_all_s"] = figures.floor_all;
  state.counters["all_to_cp_r"] = figures.all_workers / figures.copy;
  state.counters["one_to_floor"] = figures.one_worker / figures.floor;
  state.counters["peak_MB"] = figures.peak_one;
  Results().push_back(figures);
}

void PrintShapes(const std::vector<ShapeFigures>& results) {
  // The zeros are printed if the load average cannot be obtained.
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf(
      "\nFull refresh, medians; %d hardware threads; all workers = -jobs %d; load average at "
      "the end %.1f %.1f %.1f\n",
      AllWorkers(), AllWorkers(), load[0], load[1], load[2]);
  std::printf(
      "floorN = the floor program on all hardware threads: the least a refresh with all workers "
      "can do\n");
  // The column widths repeat those of the row format below, so a new column has to be added in
  // both.
  std::printf("%-24s %8s %8s %8s %7s %9s %8s %8s %8s %8s %8s %8s %9s %9s %9s %10s %9s %9s\n",
              "shape", "git MB", "largest", "inst", "refr", "templates", "cp -r s", "floor s",
              "floorN s", "1 wk s", "all s", "all/cp", "floorN/cp", "1wk/floor", "all/floor",
              "all/floorN", "peak1 MB", "peakN MB");
  for (const ShapeFigures& f : results) {
    std::printf(
        "%-24s %8.1f %8.2f %8d %7d %9d %8.3f %8.3f %8.3f %8.3f %8.3f %8.2f %9.2f %9.2f %9.2f "
        "%10.2f %9.1f %9.1f%s\n",
        f.name.c_str(), f.megabytes, f.largest_megabytes, f.instances, f.refreshes, f.templates,
        f.copy, f.floor, f.floor_all, f.one_worker, f.all_workers, f.all_workers / f.copy,
        f.floor_all / f.copy, f.one_worker / f.floor, f.all_workers / f.floor,
        f.all_workers / f.floor_all, f.peak_one, f.peak_all,
        f.status != 0 ? "  (the tool failed)" : "");
  }
}

// This build beside the reference program, shape by shape.
void PrintAgainstReference(const std::vector<ShapeFigures>& results, const std::string& reference) {
  std::printf(
      "\nThis build against the reference %s (same run, same copies; medians; ratio = "
      "this build / reference)\n",
      reference.c_str());
  std::printf("%-34s %8s %8s %6s %8s %8s %6s %9s %9s %6s %9s %9s %6s\n", "shape", "1 wk s", "ref s",
              "ratio", "all s", "ref s", "ratio", "peak1 MB", "ref MB", "ratio", "peakN MB",
              "ref MB", "ratio");
  for (const ShapeFigures& f : results) {
    if (!f.has_reference) continue;
    std::printf(
        "%-34s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f %9.1f %9.1f %6.2f %9.1f %9.1f %6.2f%s%s%s\n",
        f.name.c_str(), f.one_worker, f.reference_one, f.one_worker / f.reference_one,
        f.all_workers, f.reference_all, f.all_workers / f.reference_all, f.peak_one,
        f.reference_peak_one, f.peak_one / f.reference_peak_one, f.peak_all, f.reference_peak_all,
        f.peak_all / f.reference_peak_all, f.status != 0 ? "  (the tool failed)" : "",
        f.reference_status != 0 ? "  (the reference failed)" : "",
        f.logs_differ ? "  (the logs differ)" : "");
  }
}

// The JSON form of each shape, all workers: targets at most 2 against its
// floor, 3 against the binary form and 3 for the peak against the largest
// area file per worker.
void PrintTrees(const std::vector<ShapeFigures>& results) {
  std::printf(
      "\nJSON source tree, all workers (-jobs %d), medians; floorN = the floor program on the "
      "tree's files on as many threads; binary = the module directory's run in the same "
      "iteration; peak/area = peak MB / (largest area file MB x workers)\n",
      AllWorkers());
  std::printf("%-24s %8s %8s %8s %8s %8s %10s %10s %8s %10s\n", "shape", "json MB", "largest",
              "floorN s", "binary s", "json s", "json/floor", "json/binary", "peak MB",
              "peak/area");
  for (const ShapeFigures& f : results) {
    if (!f.has_tree) continue;
    std::printf("%-24s %8.1f %8.2f %8.3f %8.3f %8.3f %10.2f %10.2f %8.1f %10.2f%s%s\n",
                f.name.c_str(), f.tree_megabytes, f.tree_largest_megabytes, f.tree_floor_all,
                f.tree_binary_all, f.tree_all, f.tree_all / f.tree_floor_all,
                f.tree_all / f.tree_binary_all, f.tree_peak_all,
                f.tree_peak_all / (f.tree_largest_megabytes * AllWorkers()),
                f.tree_status != 0 ? "  (the tool failed)" : "",
                f.tree_log_differs ? "  (the log differs from the binary form's)" : "");
  }
}

// Cost of doubling one dimension: 2.0 is linear; the target is at most 2.4.
void PrintScaling(const std::vector<ShapeFigures>& results) {
  const ShapeFigures* base = nullptr;
  for (const ShapeFigures& f : results) {
    if (f.name == "scaling/base") base = &f;
  }
  if (base == nullptr) return;
  std::printf("\nCost of a doubling (one worker; 2.00 is linear)\n");
  for (const ShapeFigures& f : results) {
    if (f.name.rfind("scaling/", 0) != 0 || &f == base) continue;
    std::printf("%-34s %6.3f s -> %6.3f s  x%.2f", f.name.c_str(), base->one_worker, f.one_worker,
                f.one_worker / base->one_worker);
    if (f.has_reference && base->has_reference) {
      std::printf("   (reference %6.3f s -> %6.3f s  x%.2f)", base->reference_one, f.reference_one,
                  f.reference_one / base->reference_one);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* reference_variable = std::getenv("KESTRANE_REFERENCE_BINARY");
  const std::string reference = reference_variable != nullptr ? reference_variable : "";
  // KESTRANE_BENCH_ITERATIONS=<n> runs every shape n times instead, for
  // medians that hold still when two close builds are compared.
  const char* iterations_variable = std::getenv("KESTRANE_BENCH_ITERATIONS");
  const int iterations = iterations_variable != nullptr ? std::atoi(iterations_variable) : 0;
  for (const NamedShape& shape : ModuleShapes()) {
    benchmark::RegisterBenchmark(shape.name,
                                 [shape, reference](benchmark::State& state) {
                                   MeasureShape(state, shape.name, shape.shape, reference, true);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations > 0 ? iterations : 3);
  }
  for (const NamedShape& shape : ScalingShapes()) {
    const std::string name = std::string("scaling/") + shape.name;
    benchmark::RegisterBenchmark(name.c_str(),
                                 [shape, name, reference](benchmark::State& state) {
                                   MeasureShape(state, name, shape.shape, reference, false);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations > 0 ? iterations : 5);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintShapes(Results());
  PrintTrees(Results());
  if (!reference.empty()) PrintAgainstReference(Results(), reference);
  PrintScaling(Results());
  return 0;
}
