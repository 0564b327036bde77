// Opening and extracting from the archive containers: ERF hak packs, zip
// data archives and KEY/BIF installations, at sizes the games ship.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "containers/bif_container.h"
#include "containers/erf_container.h"
#include "containers/key_container.h"
#include "containers/zip_container.h"
#include "support/common/temp_dir.h"
#include "support/containers/bif_encoder.h"
#include "support/containers/container_reads.h"
#include "support/containers/erf_encoder.h"
#include "support/containers/key_encoder.h"
#include "support/containers/zip_writer.h"

using namespace kestrane;

namespace {

using containertest::PatternBytes;

// Extracts every member the way the resource manager does; returns bytes.
std::uint64_t ExtractAll(ResourceContainer& container) {
  // A member whose read fails adds nothing to the total, and its handle is closed all the same, so
  // repeated passes leave none open.
  std::uint64_t total = 0;
  std::vector<std::uint8_t> bytes;
  for (FileIndex i = 0; i < container.GetEncapsulatedFileCount(); ++i) {
    const FileHandle handle = container.OpenEncapsulatedFileByIndex(i);
    if (containertest::ReadChunked(container, handle, &bytes)) total += bytes.size();
    container.CloseEncapsulatedFile(handle);
  }
  return total;
}

// The hak lies inside |temp|, so the caller keeps that directory alive for as long as it uses the
// returned path. Each entry gets its own name and its number as the pattern's second argument.
std::string MakeHak(const TempDir& temp, int entries, std::size_t entry_size) {
  std::vector<erftest::Entry> list;
  list.reserve(entries);
  for (int i = 0; i < entries; ++i)
    list.push_back({"resource_" + std::to_string(i), 2027, PatternBytes(entry_size, i)});
  const std::string path = temp.Join("bench.hak");
  testfs::WriteFile(path, erftest::Encode(list));
  return path;
}

// The hak is written once before the timed loop. Its entries hold 16 bytes each, so even 20,000 of
// them carry just 320,000 bytes of content. Each pass times the container's destruction along with
// its opening, since it goes out of scope inside the loop.
void BM_ErfOpen(benchmark::State& state) {
  TempDir temp;
  const std::string path = MakeHak(temp, static_cast<int>(state.range(0)), 16);
  for (auto _ : state) {
    ErfContainer container(path, ErfNameWidth::kLong32);
    benchmark::DoNotOptimize(container.GetEncapsulatedFileCount());
  }
  // Counts entries rather than opens, so the rates for 1,000 and 20,000 entries can be compared
  // directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ErfOpen)->Arg(1000)->Arg(20000);

void BM_ErfExtractAll(benchmark::State& state) {
  TempDir temp;
  const std::string path = MakeHak(temp, 2000, 10000);
  // Opened outside the loop, so the passes time extraction alone.
  ErfContainer container(path, ErfNameWidth::kLong32);
  for (auto _ : state) benchmark::DoNotOptimize(ExtractAll(container));
  // The factors repeat the counts given to MakeHak and must change with them: 20,000,000 bytes a
  // pass.
  state.SetBytesProcessed(state.iterations() * 2000 * 10000);
}
BENCHMARK(BM_ErfExtractAll);

void BM_ZipScan(benchmark::State& state) {
  TempDir temp;
  std::vector<ziptest::Member> members;
  for (int i = 0; i < state.range(0); ++i)
    members.push_back({"models/m_" + std::to_string(i) + ".mdb", PatternBytes(64, i), true});
  const std::string path = temp.Join("bench.zip");
  ziptest::WriteZip(path, members);
  // Building the archive stays outside the timing; each pass opens it afresh.
  for (auto _ : state) {
    ZipContainer container(path);
    benchmark::DoNotOptimize(container.GetEncapsulatedFileCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZipScan)->Arg(5000);

void BM_ZipExtractDeflated(benchmark::State& state) {
  TempDir temp;
  const std::string path = temp.Join("bench.zip");
  const std::size_t size = 8 * 1024 * 1024;
  ziptest::WriteZip(path, {{"terrain.trx", PatternBytes(size, 1), true}});
  ZipContainer container(path);
  for (auto _ : state) benchmark::DoNotOptimize(ExtractAll(container));
  // Throughput is in bytes of the member's content, 8,388,608 a pass, not in bytes of the archive.
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ZipExtractDeflated);

void BM_KeyOpen(benchmark::State& state) {
  TempDir temp;
  const int per_bif = 20000;
  // Both BIFs get this same list, with the type that the keys below also give.
  std::vector<biftest::Resource> resources(per_bif, {2017, {1, 2, 3}});
  testfs::WriteFile(temp.Join("data/a.bif"), biftest::Encode(resources));
  testfs::WriteFile(temp.Join("data/b.bif"), biftest::Encode(resources));
  std::vector<keytest::Key> keys;
  // Keys alternate between the two BIFs: key 5 is resource 2 of BIF 1, and the last, 39,999, is
  // resource 19,999 of BIF 1. Every resource thus has exactly one key.
  for (int i = 0; i < 2 * per_bif; ++i)
    keys.push_back({"k" + std::to_string(i), 2017, keytest::ResId(i % 2, i / 2)});
  const std::string path = temp.Join("chitin.key");
  // The order of this list gives the BIFs their numbers in the keys: a.bif is 0, b.bif is 1.
  testfs::WriteFile(path, keytest::Encode({{"data\\a.bif"}, {"data\\b.bif"}}, keys));
  for (auto _ : state) {
    KeyContainer container(path, temp.path());
    benchmark::DoNotOptimize(container.GetEncapsulatedFileCount());
  }
  state.SetItemsProcessed(state.iterations() * 2 * per_bif);
}
BENCHMARK(BM_KeyOpen);

}  // namespace

BENCHMARK_MAIN();
