// A full refresh of a synthetic module: every area's instances refreshed
// from templates in the module directory and in a hak, set beside the time
// of copying the module directory with cp -r.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/area_commit.h"
#include "app/area_refresh.h"
#include "app/template_cache.h"
#include "app/module_load_sequence.h"
#include "app/template_choice.h"
#include "common/res_ref.h"
#include "common/text_output.h"
#include "resman/resource_manager.h"
#include "support/app/area_fixtures.h"
#include "support/app/run_program.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"
#include "support/resman/game_tree.h"

using namespace kestrane;

namespace {

// 500 is a multiple of kTemplates, so each area uses each template 25 times.
constexpr int kInstancesPerArea = 500;
constexpr int kTemplates = 20;  // half in the module directory, half in the hak

// Formats like the console does, then drops the text.
class DiscardingOutput : public TextOutput {
 public:
  void WriteColoredTextV(std::uint16_t, const char* format, va_list args) override {
    char buffer[8193];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    ++lines;
  }
  std::size_t lines = 0;
};

std::string TemplateName(int t) { return "tmpl" + std::to_string(t); }

// Tag, name, hit points, classes and Stats differ from what InstanceOf writes, so a refresh has
// values to change.
gfftest::Struct Template(int t) {
  using namespace gfftest;
  Struct root;
  root.fields = {
      ExoString("Tag", "TEMPLATE_" + std::to_string(t)),
      LocString("FirstName", 0xFFFFFFFF, {{0, "Creature " + std::to_string(t)}}),
      Int("CurrentHitPoints", 10 + t),
      Int("MaxHitPoints", 10 + t),
      Int("Appearance_Type", t),
      Byte("Gender", 0),
      Float("ChallengeRating", 1.5f),
      ResRefField("ScriptHeartbeat", "nw_c2_default1"),
      ResRefField("ScriptOnDeath", "nw_c2_default7"),
      Word("PortraitId", 7),
      ListField("ClassList", {Struct{2, {Int("Class", 4), Word("ClassLevel", 3)}}}),
      ListField("Equip_ItemList", {Struct{1, {ResRefField("EquippedRes", "sword")}},
                                   Struct{2, {ResRefField("EquippedRes", "shield")}}}),
      StructField("Stats", Struct{3, {Byte("Str", 12), Byte("Dex", 14), Byte("Con", 10)}})};
  return root;
}

// Consecutive instances walk through the templates, so they alternate between the module directory
// and the hak. In area 3, instance 498 gives 501 % 20 = 1, which is tmpl1, a hak template.
gfftest::Struct InstanceOf(int area, int i) {
  using namespace gfftest;
  return apptest::Instance(
      TemplateName((area + i) % kTemplates),
      {ExoString("Tag", "OLD"), LocString("FirstName", 0xFFFFFFFF, {{0, "Old"}}),
       Int("CurrentHitPoints", 1), Float("XPosition", static_cast<float>(i)),
       Float("YPosition", static_cast<float>(area)), Float("ZPosition", 0.0f),
       ListField("ClassList", {Struct{2, {Int("Class", 1), Word("ClassLevel", 1)}}}),
       StructField("Stats", Struct{3, {Byte("Str", 8)}}), Dword("ObjectId", 1000u + i)},
      4);
}

struct SyntheticModule {
  explicit SyntheticModule(int areas) : tree(dir.path()), area_count(areas) {
    std::vector<restest::File> module_files;
    std::vector<restest::File> hak_files;
    for (int t = 0; t < kTemplates; ++t) {
      // Odd t goes to the hak and even t to the module directory, ten each: tmpl0 is a module
      // file, tmpl1 a hak file.
      restest::File file = apptest::GffFile(TemplateName(t) + ".utc", Template(t), "UTC ");
      (t % 2 ? hak_files : module_files).push_back(file);
    }
    restest::ModuleInfo info;
    info.name = "Synthetic";
    info.haks = {"synthetic_hak"};
    for (int a = 0; a < areas; ++a) {
      const std::string area = "area" + std::to_string(a);
      info.areas.push_back(area);
      std::vector<gfftest::Struct> instances;
      for (int i = 0; i < kInstancesPerArea; ++i) instances.push_back(InstanceOf(a, i));
      // Written area by area, so the generator's own memory stays small.
      tree.AddModuleDirectory(restest::Root::kHome, "pristine",
                              apptest::AreaFiles(area, "Area " + std::to_string(a), "TAG",
                                                 apptest::AreaGit({{"Creature List", instances}})));
    }
    // The module info lists the area names, so it can only be built once the loop above has
    // collected them all.
    module_files.push_back(restest::ModuleIfoFile(info));
    tree.AddModuleDirectory(restest::Root::kHome, "pristine", module_files);
    tree.AddHak(restest::Root::kHome, "synthetic_hak", hak_files);
    tree.AddDialogTlk({"x"});
    testfs::MakeDirectories(dir.Join("tmp"));
  }

  std::string Modules() const { return tree.home() + "/Modules"; }

  // Must stay declared before tree: members are built in this order, and tree's constructor takes
  // dir's path. Destruction runs the other way, so dir outlives tree.
  TempDir dir;
  restest::GameTree tree;
  int area_count;
};

// Finds the line that starts with key and reads the number after it. atof skips the blanks and
// stops at the unit, so "VmRSS:   204800 kB" gives 204800 / 1024 = 200. Without the file or the
// line the result is 0.
double StatusMegabytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
  }
  return 0;
}
double PeakResidentMegabytes() { return StatusMegabytes("VmHWM:"); }
double ResidentMegabytes() { return StatusMegabytes("VmRSS:"); }

// Starts a new peak-memory measurement where the kernel allows it.
void ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void RefreshModule(const SyntheticModule& module, DiscardingOutput* log) {
  ResourceManager manager(log);
  LoadModuleWithHaks(&manager, "work", module.tree.home(), module.tree.install(), false);
  std::vector<std::string> names;
  for (int t = 0; t < kTemplates; ++t) names.push_back(TemplateName(t));
  const TemplateChoice templates(names);
  TemplateCache cache(&manager);
  AreaCommitter committer(1, [log](RefreshedArea* area) { area->log.WriteTo(log); });
  for (int a = 0; a < module.area_count; ++a) {
    auto area = std::make_unique<RefreshedArea>();
    RefreshAreaInstances(MakeResRef("area" + std::to_string(a)), &manager, 1u << 5, templates, {},
                         AreaRefreshOptions(), &cache, area.get());
    committer.Add(std::move(area), static_cast<std::size_t>(a));
  }
  committer.FinishAll();
}

void BM_FullRefresh(benchmark::State& state) {
  const int areas = static_cast<int>(state.range(0));
  SyntheticModule module(areas);
  restest::ScopedTmpDir tmp(module.dir.Join("tmp"));
  // The old work directory has to go first: cp -r into an existing one would place pristine inside
  // it rather than replace it. Each iteration thus starts from unrefreshed files.
  const std::string copy_command = "rm -rf " + apptest::ShellQuote(module.Modules() + "/work") +
                                   " && cp -r " +
                                   apptest::ShellQuote(module.Modules() + "/pristine") + " " +
                                   apptest::ShellQuote(module.Modules() + "/work");
  double copy_seconds = 0;
  double peak = 0;
  double baseline = 0;
  DiscardingOutput log;
  for (auto _ : state) {
    // Copying and memory bookkeeping stay outside the timed span; the copy gets its own clock.
    state.PauseTiming();
    auto copy_start = std::chrono::steady_clock::now();
    if (std::system(copy_command.c_str()) != 0) state.SkipWithError("cp -r failed");
    copy_seconds += Seconds(std::chrono::steady_clock::now() - copy_start);
    // Without the reset the peak would still hold what building the module or an earlier iteration
    // used. The baseline is read after it, just before the refresh.
    ResetPeakResident();
    baseline = ResidentMegabytes();
    state.ResumeTiming();

    RefreshModule(module, &log);

    state.PauseTiming();
    // Keeps the highest peak of the iterations, while baseline holds the last one's reading.
    peak = std::max(peak, PeakResidentMegabytes());
    state.ResumeTiming();
  }
  const double instances = static_cast<double>(areas) * kInstancesPerArea;
  state.counters["instances"] = instances;
  // The rate flag gives instances times iterations per second, and the invert flag turns that into
  // seconds per instance: 25,000 instances refreshed in 0.5 s show as 20 microseconds.
  state.counters["per_instance"] = benchmark::Counter(
      instances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["cp_r_ms"] = 1000.0 * copy_seconds / static_cast<double>(state.iterations());
  state.counters["peak_rss_MB"] = peak;
  state.counters["rss_before_MB"] = baseline;
  state.counters["log_lines"] =
      static_cast<double>(log.lines) / static_cast<double>(state.iterations());
}

// The arguments are area counts, for 25,000 and 250,000 instances. Real time includes waiting on
// files, which CPU time would miss.
BENCHMARK(BM_FullRefresh)
    ->Arg(50)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
