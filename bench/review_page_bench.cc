// The review page of a 297-area module with about 40,000 refreshed
// instances in headless Chromium: the time from starting the browser to the
// first screen drawn, to a filter applied, and to the same with every area opened,
// beside the same for the sample game's small page in the same run (the
// browser's own start-up), with the ratio and the page's size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/app/generated_module.h"
#include "support/app/headless_browser.h"
#include "support/app/run_program.h"
#include "support/app/sample_game.h"
#include "support/common/temp_dir.h"

using namespace kestrane;

namespace {

struct Pages {
  TempDir dir;
  std::string chromium = apptest::FindChromium();
  std::string small;
  std::string large;
  double large_bytes = 0;
  double small_seconds = 0;  // the sample's first screen, the yardstick
  double small_filter_seconds = 0;
  double small_open_seconds = 0;
};

std::string WritePage(const std::vector<std::string>& arguments, const std::string& page,
                      const std::string& tmp) {
  std::vector<std::string> args = arguments;
  args.insert(args.end(), {"-dryrun", "-report", page});
  const apptest::ProgramResult run = apptest::RunProgram(KESTRANE_BINARY, args, tmp);
  if (run.exit_status != 0) throw std::runtime_error("the tool failed: " + run.output);
  return page;
}

Pages& ThePages() {
  static std::unique_ptr<Pages> pages = [] {
    auto made = std::make_unique<Pages>();
    const std::string tmp = made->dir.Join("tmp");
    testfs::MakeDirectories(tmp);
    apptest::WriteSampleGame(made->dir.Join("sample"));
    made->small = WritePage(apptest::SampleGameArguments(made->dir.Join("sample")),
                            made->dir.Join("small.html"), tmp);
    apptest::ModuleShape shape;
    shape.areas = 297;
    shape.instances = 40000;
    shape.refreshes = 40000;
    shape.largest_area_instances = 1500;
    shape.fields_per_instance = 14;
    shape.templates = 300;
    const apptest::GeneratedModule module = apptest::GenerateModule(made->dir.Join("large"), shape);
    made->large =
        WritePage(apptest::FullRefreshArguments(module, shape), made->dir.Join("large.html"), tmp);
    made->large_bytes = static_cast<double>(testfs::ReadFile(made->large).size());
    return made;
  }();
  return *pages;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One browser run per iteration: |fragment| empty for the first screen
// (a screenshot), else the DOM after the filter in it.
void Open(benchmark::State& state, bool large, const std::string& fragment) {
  Pages& pages = ThePages();
  if (pages.chromium.empty()) {
    state.SkipWithError("no Chromium on PATH");
    return;
  }
  apptest::HeadlessBrowser browser(pages.chromium, pages.dir.Join("browser"));
  const std::string& page = large ? pages.large : pages.small;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (fragment.empty()) {
      browser.Screenshot(page, "", pages.dir.Join("screen.png"), 1280, 900);
    } else {
      benchmark::DoNotOptimize(browser.DumpDom(page, fragment));
    }
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double mean = total / static_cast<double>(state.iterations());
  double& yardstick = fragment.empty()                              ? pages.small_seconds
                      : fragment.find("open=") == std::string::npos ? pages.small_filter_seconds
                                                                    : pages.small_open_seconds;
  if (!large) yardstick = mean;
  if (large) {
    state.counters["page_MB"] = pages.large_bytes / (1024.0 * 1024.0);
    if (yardstick > 0) state.counters["x_small_page"] = mean / yardstick;
  }
}

void BM_SmallPageFirstScreen(benchmark::State& state) { Open(state, false, ""); }
void BM_LargePageFirstScreen(benchmark::State& state) { Open(state, true, ""); }
void BM_SmallPageFilter(benchmark::State& state) { Open(state, false, "#kind=creature&changed=1"); }
void BM_LargePageFilter(benchmark::State& state) { Open(state, true, "#kind=creature&changed=1"); }
void BM_SmallPageFilterAllOpen(benchmark::State& state) {
  Open(state, false, "#kind=creature&changed=1&open=all");
}
void BM_LargePageFilterAllOpen(benchmark::State& state) {
  Open(state, true, "#kind=creature&changed=1&open=all");
}

BENCHMARK(BM_SmallPageFirstScreen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePageFirstScreen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallPageFilter)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePageFilter)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallPageFilterAllOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePageFilterAllOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
