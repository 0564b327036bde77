#include "fuzz/fuzzed_run.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/object_type_table.h"
#include "gff/gff_format.h"
#include "gff/gff_label_table.h"
#include "gff/gff_writer.h"

namespace kestrane {

namespace fuzz {

namespace {

std::string Text(FuzzedDataProvider* input) { return input->ConsumeRandomLengthString(64); }

// Labels take two bytes of the input, so that labels repeat often while
// every byte value still reaches one.
std::uint32_t Label(FuzzedDataProvider* input, GffLabelTable& labels) {
  char label[16] = {};
  label[0] = static_cast<char>(input->ConsumeIntegral<std::uint8_t>());
  label[1] = static_cast<char>(input->ConsumeIntegral<std::uint8_t>());
  return labels.Intern(label);
}

// A field of a type the report shows by value, with fuzzed value bytes
// (whole or cut short) or, for a struct or list, fuzzed children.
GffFieldNode Field(FuzzedDataProvider* input, GffLabelTable& labels, GffArena& arena, int depth);

SharedRef<GffStructNode> Struct(FuzzedDataProvider* input, GffLabelTable& labels,
                                GffArena& arena, int depth) {
  SharedRef<GffStructNode> node =
      GffStructNode::New(arena, input->ConsumeIntegral<std::uint32_t>());
  const int fields = depth < 3 ? input->ConsumeIntegralInRange(0, 3) : 0;
  for (int i = 0; i < fields; ++i) {
    node->fields.push_back(arena, Field(input, labels, arena, depth + 1));
  }
  return node;
}

GffFieldNode Field(FuzzedDataProvider* input, GffLabelTable& labels, GffArena& arena, int depth) {
  const std::uint32_t type = input->ConsumeIntegralInRange<std::uint32_t>(0, kGffList + 1);
  GffFieldNode field(type, Label(input, labels));
  if (type == kGffStruct) {
    field.SetStruct(arena, Struct(input, labels, arena, depth));
  } else if (type == kGffList) {
    const int elements = depth < 3 ? input->ConsumeIntegralInRange(0, 3) : 0;
    for (int i = 0; i < elements; ++i) {
      field.List().push_back(arena, Struct(input, labels, arena, depth));
    }
  } else {
    const std::string bytes = input->ConsumeRandomLengthString(96);
    field.AssignData(arena, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  return field;
}

// A change as the refresh records one: either side may be missing, and
// the two sides may be of different types.
FieldChange Change(FuzzedDataProvider* input, GffLabelTable& labels) {
  FieldChange change;
  change.values = std::make_shared<GffArena>();
  change.has_old = input->ConsumeBool();
  change.has_new = !change.has_old || input->ConsumeBool();
  if (change.has_old) change.old_value = Field(input, labels, *change.values, 0);
  if (change.has_new) change.new_value = Field(input, labels, *change.values, 0);
  change.changed_entries = input->ConsumeIntegral<std::uint8_t>();
  return change;
}

InstanceRecord Instance(FuzzedDataProvider* input, GffLabelTable& labels) {
  InstanceRecord instance;
  instance.row =
      &kObjectTypeTable[input->ConsumeIntegralInRange<std::size_t>(0, kObjectTypeCount - 1)];
  instance.index = input->ConsumeIntegral<std::uint32_t>();
  instance.template_resref = Text(input);
  instance.has_tag = input->ConsumeBool();
  instance.tag = Text(input);
  instance.has_position = input->ConsumeBool();
  for (float& coordinate : instance.position) {
    const std::uint32_t bits = input->ConsumeIntegral<std::uint32_t>();
    std::memcpy(&coordinate, &bits, sizeof(coordinate));
  }
  instance.outcome =
      static_cast<InstanceOutcome>(input->ConsumeIntegralInRange(0, kInstanceOutcomeCount - 1));
  instance.error = Text(input);
  instance.template_source = Text(input);
  const int changes = input->ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < changes; ++i) instance.changes.push_back(Change(input, labels));
  return instance;
}

AreaRecord Area(FuzzedDataProvider* input) {
  AreaRecord area;
  area.resref = Text(input);
  area.name = Text(input);
  area.tag = Text(input);
  area.git_path = Text(input);
  area.outcome = static_cast<AreaOutcome>(input->ConsumeIntegralInRange(0, 3));
  area.reason = Text(input);
  area.backup_path = Text(input);
  area.changed = input->ConsumeBool();
  auto labels = std::make_shared<GffLabelTable>();
  area.labels = labels;
  const int instances = input->ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < instances; ++i) area.instances.push_back(Instance(input, *labels));
  const int warnings = input->ConsumeIntegralInRange(0, 2);
  for (int i = 0; i < warnings; ++i) area.warnings.push_back(Text(input));
  area.labels_like_excluded.push_back(Text(input));
  area.renamed_templates.push_back(RenamedTemplate{Text(input), Text(input), 1});
  return area;
}

}  // namespace

FuzzedRun MakeFuzzedRun(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  FuzzedRun fuzzed;
  RunSettings& settings = fuzzed.settings;
  const int arguments = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < arguments; ++i) settings.arguments.push_back(Text(&input));
  settings.module_name = Text(&input);
  settings.dry_run = input.ConsumeBool();
  settings.only_changed = input.ConsumeBool();
  settings.excluded_fields.push_back(Text(&input));
  settings.template_names.push_back(Text(&input));
  RunRecord& run = fuzzed.run;
  run.has_module_title = input.ConsumeBool();
  run.module_title = Text(&input);
  run.error = Text(&input);
  run.started = Text(&input);
  run.seconds = input.ConsumeFloatingPoint<double>();
  const int areas = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < areas; ++i) run.areas.push_back(Area(&input));
  run.warnings.push_back(Text(&input));
  fuzzed.totals = TotalRun(settings, run, input.ConsumeBool());
  fuzzed.totals.unmatched_templates.push_back(Text(&input));
  fuzzed.totals.unused_excluded_labels.push_back(UnusedExcludedLabel{Text(&input), {Text(&input)}});
  fuzzed.exit_status = input.ConsumeIntegral<int>();
  return fuzzed;
}

}  // namespace fuzz

}  // namespace kestrane
