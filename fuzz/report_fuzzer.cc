// The JSON report writer with arbitrary bytes in every text a run can
// record (module and area names, tags, template names of refreshed and
// skipped instances, labels, paths, warnings, errors) and arbitrary values
// in its fields and positions: the output must always parse as JSON, and
// floats that JSON has no number for must keep their value as a string.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/object_type_table.h"
#include "app/run_record.h"
#include "app/run_report.h"
#include "app/run_summary.h"
#include "fuzz/fuzz_file.h"
#include "gff/gff_format.h"
#include "gff/gff_label_table.h"

using namespace kestrane;

namespace {

// Takes texts, numbers and floats off the front of the input; past its end
// everything is empty or zero.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A length byte, then that many bytes.
  std::string Text() {
    const std::size_t length = std::min<std::size_t>(Byte(), size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return text;
  }
  float Float() {
    std::uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
  }
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(Byte());
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

GffFieldNode Field(Input* input) {
  char label[16] = {};
  const std::string text = input->Text();
  std::memcpy(label, text.data(), std::min<std::size_t>(text.size(), sizeof(label)));
  // Every simple type and one past them; Struct and List fields are shown
  // by their size only.
  std::uint32_t type = input->Byte() % 17;
  if (type == kGffStruct || type == kGffList) type = kGffVoid;
  GffFieldNode field(type, GffLabelTable::Shared().Intern(label));
  const std::vector<std::uint8_t> bytes = input->Bytes(input->Byte() % 48);
  field.AssignData(bytes.data(), bytes.size());
  return field;
}

InstanceRecord Instance(Input* input) {
  InstanceRecord instance;
  instance.row = &ObjectTypeTable[input->Byte() % kObjectTypeCount];
  instance.index = input->Byte();
  instance.template_resref = input->Text();
  instance.has_tag = input->Byte() & 1;
  instance.tag = input->Text();
  instance.has_position = input->Byte() & 1;
  for (float& coordinate : instance.position) coordinate = input->Float();
  instance.outcome = static_cast<InstanceOutcome>(input->Byte() % kInstanceOutcomeCount);
  instance.error = input->Text();
  instance.template_source = input->Text();
  for (std::uint8_t n = input->Byte() % 4; n > 0; --n) {
    FieldChange change;
    const std::uint8_t which = input->Byte();
    change.has_old = which & 1;
    change.has_new = (which & 2) || !change.has_old;
    if (change.has_old) change.old_value = Field(input);
    if (change.has_new) change.new_value = Field(input);
    instance.changes.push_back(std::move(change));
  }
  return instance;
}

AreaRecord Area(Input* input) {
  AreaRecord area;
  area.resref = input->Text();
  area.name = input->Text();
  area.tag = input->Text();
  area.git_path = input->Text();
  area.outcome = static_cast<AreaOutcome>(input->Byte() % 4);
  area.reason = input->Text();
  area.backup_path = input->Text();
  area.changed = input->Byte() & 1;
  for (std::uint8_t n = input->Byte() % 4; n > 0 && !input->empty(); --n)
    area.instances.push_back(Instance(input));
  for (std::uint8_t n = input->Byte() % 3; n > 0; --n) area.warnings.push_back(input->Text());
  return area;
}

void CheckPositions(const RunRecord& run, const nlohmann::json& report) {
  for (std::size_t a = 0; a < run.areas.size(); ++a) {
    const std::vector<InstanceRecord>& instances = run.areas[a].instances;
    for (std::size_t i = 0; i < instances.size(); ++i) {
      if (!instances[i].has_position) continue;
      const nlohmann::json& position = report["areas"][a]["instances"][i]["position"];
      for (int k = 0; k < 3; ++k) {
        const float value = instances[i].position[k];
        const nlohmann::json& shown = position[static_cast<std::size_t>(k)];
        if (std::isnan(value) ? shown != "NaN"
            : std::isinf(value)
                ? shown != (value > 0 ? "Infinity" : "-Infinity")
                : !shown.is_number() || shown.get<double>() != static_cast<double>(value))
          fuzz::Fail("a position lost its value in the report");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  RunSettings settings;
  settings.module_name = input.Text();
  for (std::uint8_t n = input.Byte() % 4; n > 0; --n) settings.arguments.push_back(input.Text());
  settings.dry_run = input.Byte() & 1;
  settings.only_changed = input.Byte() & 1;
  RunRecord run;
  run.has_module_title = input.Byte() & 1;
  run.module_title = input.Text();
  run.error = input.Text();
  for (std::uint8_t n = input.Byte() % 3; n > 0; --n) run.warnings.push_back(input.Text());
  for (std::uint8_t n = input.Byte() % 4; n > 0 && !input.empty(); --n)
    run.areas.push_back(Area(&input));
  run.seconds = input.Float();
  RunTotals totals = TotalRun(settings, run, input.Byte() & 1);
  for (std::uint8_t n = input.Byte() % 3; n > 0; --n)
    totals.unmatched_templates.push_back(input.Text());
  for (std::uint8_t n = input.Byte() % 3; n > 0; --n)
    totals.unused_excluded_labels.push_back({input.Text(), {input.Text()}});
  for (std::uint8_t n = input.Byte() % 3; n > 0; --n)
    totals.renamed_templates.push_back({input.Text(), input.Text(), input.Byte()});

  std::string text;
  try {
    text = FormatReport(settings, run, totals, input.Byte());
  } catch (const std::exception& error) {
    fuzz::Fail("making the report threw");
  }
  nlohmann::json report;
  try {
    report = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    fuzz::Fail("the report is not JSON");
  }
  if (report["areas"].size() != run.areas.size()) fuzz::Fail("an area is missing from the report");
  CheckPositions(run, report);
  return 0;
}
