// Replacing an instance's fields by its template's: the writer's one-pass
// replacement, from the template's reader and from the copies made once of
// its fields, beside the field-by-field search, removal and copy it
// replaced, in the same run, on instances and templates of n fields with
// the same labels (the template's in reverse order). Per field, the one
// pass stays flat as n doubles; the search and the shifting grow with n.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gff/gff_reader.h"
#include "gff/gff_template_fields.h"
#include "gff/gff_writer.h"
#include "support/common/temp_dir.h"
#include "support/gff/gff_encoder.h"

using namespace kestrane;

namespace {

struct Files {
  TempDir dir;
  std::unique_ptr<GffReader> instance;
  std::unique_ptr<GffReader> tmpl;
  // The labels of every tree made from them and of the template's copies.
  std::shared_ptr<GffLabelTable> labels = std::make_shared<GffLabelTable>();
};

Files& FilesOf(std::uint32_t count) {
  static std::map<std::uint32_t, std::unique_ptr<Files>> made;
  std::unique_ptr<Files>& files = made[count];
  if (files) return *files;
  files = std::make_unique<Files>();
  gfftest::Struct instance;
  gfftest::Struct tmpl;
  instance.type = tmpl.type = 0xFFFFFFFF;
  for (std::uint32_t n = 0; n < count; ++n) {
    instance.fields.push_back(gfftest::Int("F" + std::to_string(n), 1));
    tmpl.fields.push_back(gfftest::Int("F" + std::to_string(count - 1 - n), 2));
  }
  gfftest::WriteFile(files->dir.Join("instance.gff"), gfftest::Encode(instance));
  gfftest::WriteFile(files->dir.Join("template.gff"), gfftest::Encode(tmpl));
  files->instance = std::make_unique<GffReader>(files->dir.Join("instance.gff"), nullptr);
  files->tmpl = std::make_unique<GffReader>(files->dir.Join("template.gff"), nullptr);
  return *files;
}

template <class Replace>
void Measure(benchmark::State& state, Replace replace) {
  const std::uint32_t count = static_cast<std::uint32_t>(state.range(0));
  Files& files = FilesOf(count);
  const std::vector<std::string> excluded;
  for (auto _ : state) {
    state.PauseTiming();
    GffWriter writer(files.labels);
    writer.InitializeFromReader(*files.instance);
    GffWriterStruct root = writer.GetRootStruct();
    state.ResumeTiming();
    replace(files.tmpl->GetRootStruct(), files.instance->GetRootStruct(), &root, excluded);
    benchmark::DoNotOptimize(root.node()->fields.size());
  }
  // Fields per second: flat for a linear replacement.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}

void BM_OnePass(benchmark::State& state) {
  Measure(state,
          [](const GffReaderStruct& tmpl, const GffReaderStruct&, GffWriterStruct* root,
             const std::vector<std::string>& excluded) { root->ReplaceFields(tmpl, excluded); });
}

// From the template's fields copied once, as a run copies a template used
// by many instances.
void BM_FromCopies(benchmark::State& state) {
  static std::map<std::uint32_t, std::unique_ptr<const GffTemplateFields>> copies;
  const std::uint32_t count = static_cast<std::uint32_t>(state.range(0));
  std::unique_ptr<const GffTemplateFields>& made = copies[count];
  if (!made) {
    made = GffTemplateFields::Build(FilesOf(count).tmpl->GetRootStruct(), *FilesOf(count).labels);
  }
  const GffTemplateFields& fields = *made;
  Measure(state, [&fields](const GffReaderStruct&, const GffReaderStruct&, GffWriterStruct* root,
                           const std::vector<std::string>& excluded) {
    root->ReplaceFields(fields, excluded);
  });
}

// The earlier way: each template field's label looked up in the instance
// as read, the instance's field removed by shifting the rest.
void BM_FieldByField(benchmark::State& state) {
  Measure(state, [](const GffReaderStruct& tmpl, const GffReaderStruct& instance,
                    GffWriterStruct* root, const std::vector<std::string>&) {
    for (std::uint32_t i = 0; i < tmpl.GetFieldCount(); ++i) {
      std::string label;
      std::uint32_t type;
      if (!tmpl.GetFieldName(i, &label) || !instance.GetFieldTypeByName(label.c_str(), &type)) {
        continue;
      }
      root->DeleteField(label.c_str());
      root->CopyField(tmpl, i, kGffCopyDepth);
    }
  });
}

}  // namespace

// Field counts from 1,000 doubling up to 16,000; the field-by-field form,
// quadratic, stops at 8,000.
void FieldCounts(benchmark::internal::Benchmark* benchmark, int largest) {
  for (int fields = 1000; fields <= largest; fields *= 2) benchmark->Arg(fields);
  benchmark->Unit(benchmark::kMillisecond);
}
void UpTo16000(benchmark::internal::Benchmark* benchmark) { FieldCounts(benchmark, 16000); }
void UpTo8000(benchmark::internal::Benchmark* benchmark) { FieldCounts(benchmark, 8000); }

BENCHMARK(BM_OnePass)->Apply(UpTo16000);
BENCHMARK(BM_FromCopies)->Apply(UpTo16000);
BENCHMARK(BM_FieldByField)->Apply(UpTo8000);

BENCHMARK_MAIN();
