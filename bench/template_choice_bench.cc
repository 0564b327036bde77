// Choosing an instance's template among many -template names: the hash set
// beside the comparison with every name in turn that it replaced, in the
// same run. Per lookup, the set stays flat as the names double; the
// comparison grows with them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/template_choice.h"
#include "platform/ascii.h"

using namespace kestrane;

namespace {

constexpr ResType kUtc = 2027;

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("NW_Template_" + std::to_string(i));
  return names;
}

// Instance names as a module holds them: most chosen, some not.
std::vector<std::string> InstanceNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < 4096; ++i) {
    names.push_back(i % 4 == 3 ? "other_" + std::to_string(i)
                               : "nw_template_" + std::to_string((i * 7919) % count));
  }
  return names;
}

void BM_HashSet(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const TemplateChoice choice(Names(count));
  const std::vector<std::string> instances = InstanceNames(count);
  std::size_t chosen = 0;
  for (auto _ : state) {
    for (const std::string& name : instances) chosen += choice.IsChosen(name, kUtc);
  }
  benchmark::DoNotOptimize(chosen);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(instances.size()));
}

void BM_EveryNameInTurn(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string> names = Names(count);
  const std::vector<std::string> instances = InstanceNames(count);
  std::size_t chosen = 0;
  for (auto _ : state) {
    for (const std::string& name : instances) {
      for (const std::string& given : names) {
        if (AsciiEqualsIgnoreCase(name, given)) {
          ++chosen;
          break;
        }
      }
    }
  }
  benchmark::DoNotOptimize(chosen);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(instances.size()));
}

// A pattern is tried only when no name matches.
void BM_HashSetWithPatterns(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::string> given = Names(count);
  given.insert(given.end(), {"ptp_*", "x?_door*", "*_boss"});
  const TemplateChoice choice(given);
  const std::vector<std::string> instances = InstanceNames(count);
  std::size_t chosen = 0;
  for (auto _ : state) {
    for (const std::string& name : instances) chosen += choice.IsChosen(name, kUtc);
  }
  benchmark::DoNotOptimize(chosen);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(instances.size()));
}

BENCHMARK(BM_HashSet)->RangeMultiplier(2)->Range(1024, 16384);
BENCHMARK(BM_EveryNameInTurn)->RangeMultiplier(2)->Range(1024, 16384);
BENCHMARK(BM_HashSetWithPatterns)->RangeMultiplier(2)->Range(1024, 16384);

}  // namespace

BENCHMARK_MAIN();
