#include "app/run_report.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/display_path.h"
#include "app/object_type_table.h"
#include "common/utf8_text.h"
#include "gff/gff_compare.h"
#include "gff/gff_field_value.h"
#include "gff/gff_format.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/replacement_file.h"
#include "platform/system_error.h"

namespace kestrane {

namespace {

using nlohmann::ordered_json;

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // The high half goes first, so the byte 0x3F becomes "3f".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

// The position in the table is the type number, so the order must not change: 10 gives
// "CExoString", and 16 or more gives "unknown".
const char* TypeName(std::uint32_t type) {
  static const char* const kNames[] = {
      "BYTE",  "CHAR",   "WORD",       "SHORT",   "DWORD",         "INT",  "DWORD64", "INT64",
      "FLOAT", "DOUBLE", "CExoString", "CResRef", "CExoLocString", "VOID", "Struct",  "List"};
  return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type] : "unknown";
}

// JSON has no NaN or infinity: those values are kept as the strings
// "NaN", "Infinity" and "-Infinity" rather than lost as null.
ordered_json Real(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return value;
}

template <class T>
ordered_json Optional(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json Text(const std::optional<std::string>& text) {
  return text ? ordered_json(Utf8Text(*text)) : ordered_json(nullptr);
}

ordered_json LocString(const GffFieldNode& field) {
  const std::optional<GffLocalizedString> text = GffLocalizedStringValue(field);
  if (!text) return nullptr;
  ordered_json value;
  value["strref"] = text->str_ref == GffLocalizedString::kNoStrRef ? ordered_json(nullptr)
                                                                   : ordered_json(text->str_ref);
  ordered_json strings = ordered_json::object();
  for (const GffLocalizedSubstring& substring : text->substrings) {
    strings[std::to_string(substring.id)] = Utf8Text(substring.text);
  }
  value["strings"] = strings;
  return value;
}

// A field's value as a builder reads it: numbers and texts as such, a
// resource name as its text, a localized string with its STRREF and
// substrings, a struct or list by its size.
ordered_json FieldValue(const GffFieldNode& field) {
  switch (field.Type()) {
    case kGffByte:
    case kGffWord:
    case kGffDword:
    case kGffDword64:
      return Optional(GffUnsignedValue(field));
    case kGffChar:
    case kGffShort:
    case kGffInt:
    case kGffInt64:
      return Optional(GffSignedValue(field));
    case kGffFloat:
    case kGffDouble: {
      const std::optional<double> value = GffRealValue(field);
      return value ? Real(*value) : ordered_json(nullptr);
    }
    case kGffCExoString:
    case kGffCResRef:
      return Text(GffTextValue(field));
    case kGffCExoLocString:
      return LocString(field);
    case kGffVoid: {
      const std::optional<std::vector<std::uint8_t>> data = GffVoidValue(field);
      if (!data) return nullptr;
      return ordered_json{{"bytes", Hex(data->data(), data->size())}};
    }
    case kGffStruct: {
      const GffStructNode* child = field.Struct();
      ordered_json value;
      value["struct_type"] = child != nullptr ? child->type : 0;
      value["fields"] = child != nullptr ? child->fields.size() : 0;
      return value;
    }
    case kGffList:
      return ordered_json{{"elements", field.List().size()}};
    default:
      return ordered_json{{"bytes", Hex(field.Data(), field.DataSize())}};
  }
}

// Struct and List changes are shown by the entries that differ this many
// levels down; deeper ones only by their count.
constexpr int kEntryDepth = 8;

ordered_json FieldChangeValue(const GffLabelTable& labels, const GffFieldNode* old_field,
                              const GffFieldNode* new_field, std::size_t changed_entries,
                              int depth);

// A struct's size, as a Struct field's value shows it.
ordered_json StructSize(const GffStructNode& node) {
  return ordered_json{{"struct_type", node.type}, {"fields", node.fields.size()}};
}

// The fields that differ between two structs, each as a change.
ordered_json StructChanges(const GffLabelTable& labels, const GffStructNode& old_node,
                           const GffStructNode& new_node, int depth) {
  std::vector<GffFieldDifference> differences;
  DiffStructFields(old_node, new_node, &differences);
  ordered_json changes = ordered_json::array();
  for (const GffFieldDifference& difference : differences) {
    const std::size_t count =
        difference.old_field != nullptr && difference.new_field != nullptr
            ? CountChangedEntries(*difference.old_field, *difference.new_field)
            : 0;
    changes.push_back(
        FieldChangeValue(labels, difference.old_field, difference.new_field, count, depth));
  }
  return changes;
}

// The entries of two Struct or List fields of one label that differ: a
// struct's changed fields; a list's elements that differ at the same
// position or that only one list has, with their changed fields.
ordered_json ChangedEntries(const GffLabelTable& labels, const GffFieldNode& old_field,
                            const GffFieldNode& new_field, int depth) {
  if (old_field.Type() == kGffStruct) {
    const GffStructNode* a = old_field.Struct();
    const GffStructNode* b = new_field.Struct();
    if (a == nullptr || b == nullptr) return ordered_json::array();
    return StructChanges(labels, *a, *b, depth);
  }
  const auto& a = old_field.List();
  const auto& b = new_field.List();
  ordered_json entries = ordered_json::array();
  for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const GffStructNode* old_element = i < a.size() ? a[i].get() : nullptr;
    const GffStructNode* new_element = i < b.size() ? b[i].get() : nullptr;
    if (old_element != nullptr && new_element != nullptr &&
        (old_element == new_element || GffStructsEqual(*old_element, *new_element))) {
      continue;
    }
    ordered_json entry;
    entry["index"] = i;
    entry["old"] = old_element != nullptr ? StructSize(*old_element) : ordered_json(nullptr);
    entry["new"] = new_element != nullptr ? StructSize(*new_element) : ordered_json(nullptr);
    if (old_element != nullptr && new_element != nullptr) {
      entry["changes"] = StructChanges(labels, *old_element, *new_element, depth);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

ordered_json FieldChangeValue(const GffLabelTable& labels, const GffFieldNode* old_field,
                              const GffFieldNode* new_field, std::size_t changed_entries,
                              int depth) {
  const GffFieldNode& any = new_field != nullptr ? *new_field : *old_field;
  ordered_json value;
  value["label"] = Utf8Text(labels.Text(any.LabelId()));
  value["type"] = TypeName(any.Type());
  value["old"] = old_field != nullptr ? FieldValue(*old_field) : ordered_json(nullptr);
  value["new"] = new_field != nullptr ? FieldValue(*new_field) : ordered_json(nullptr);
  if (any.Type() == kGffStruct || any.Type() == kGffList) {
    value["changed_entries"] = changed_entries;
    if (old_field != nullptr && new_field != nullptr && old_field->Type() == new_field->Type() &&
        depth < kEntryDepth) {
      value["entries"] = ChangedEntries(labels, *old_field, *new_field, depth + 1);
    }
  }
  return value;
}

ordered_json Change(const GffLabelTable& labels, const FieldChange& change) {
  return FieldChangeValue(labels, change.has_old ? &change.old_value : nullptr,
                          change.has_new ? &change.new_value : nullptr, change.changed_entries, 0);
}

ordered_json Instance(const InstanceRecord& instance, const GffLabelTable* labels) {
  ordered_json value;
  value["kind"] = instance.row->type_name;
  value["list"] = instance.row->instance_list_label;
  value["index"] = instance.index;
  value["template"] = Utf8Text(instance.template_resref);
  value["tag"] = instance.has_tag ? ordered_json(Utf8Text(instance.tag)) : ordered_json(nullptr);
  value["position"] =
      instance.has_position
          ? ordered_json::array({Real(instance.position[0]), Real(instance.position[1]),
                                 Real(instance.position[2])})
          : ordered_json(nullptr);
  value["outcome"] = InstanceOutcomeName(instance.outcome);
  if (!instance.error.empty()) value["error"] = Utf8Text(instance.error);
  value["template_source"] = instance.template_source.empty()
                                 ? ordered_json(nullptr)
                                 : ordered_json(Utf8Text(DisplayPath(instance.template_source)));
  ordered_json changes = ordered_json::array();
  for (const FieldChange& change : instance.changes) changes.push_back(Change(*labels, change));
  value["changes"] = changes;
  return value;
}

ordered_json Texts(const std::vector<std::string>& lines) {
  ordered_json texts = ordered_json::array();
  for (const std::string& line : lines) texts.push_back(Utf8Text(line));
  return texts;
}

ordered_json Area(const AreaRecord& area, bool changes_compared) {
  ordered_json value;
  value["area"] = Utf8Text(area.resref);
  value["name"] = Utf8Text(area.name);
  value["tag"] = Utf8Text(area.tag);
  value["git"] = Utf8Text(DisplayPath(area.git_path));
  value["outcome"] = AreaOutcomeName(area.outcome);
  value["reason"] =
      area.reason.empty() ? ordered_json(nullptr) : ordered_json(Utf8Text(area.reason));
  value["changed"] = changes_compared ? ordered_json(area.changed) : ordered_json(nullptr);
  value["backup"] = area.backup_path.empty()
                        ? ordered_json(nullptr)
                        : ordered_json(Utf8Text(DisplayPath(area.backup_path)));
  ordered_json instances = ordered_json::array();
  for (const InstanceRecord& instance : area.instances)
    instances.push_back(Instance(instance, area.labels.get()));
  value["instances"] = instances;
  value["warnings"] = Texts(area.warnings);
  return value;
}

ordered_json Totals(const RunTotals& totals) {
  ordered_json areas;
  areas["processed"] = totals.areas_processed;
  areas["rewritten"] = totals.areas_rewritten;
  areas["unchanged"] = totals.areas_unchanged;
  areas["not_saved"] = totals.areas_not_saved;
  areas["failed"] = totals.areas_failed;
  if (totals.changes_compared) areas["with_changes"] = totals.areas_changed;
  ordered_json instances;
  instances["refreshed"] = totals.instances[static_cast<int>(InstanceOutcome::kRefreshed)];
  if (totals.changes_compared) instances["changed"] = totals.instances_changed;
  ordered_json skipped;
  for (int i = 1; i < kInstanceOutcomeCount; ++i) {
    skipped[InstanceOutcomeName(static_cast<InstanceOutcome>(i))] = totals.instances[i];
  }
  instances["skipped"] = skipped;
  ordered_json value;
  value["areas"] = areas;
  value["instances"] = instances;
  value["unmatched_templates"] = Texts(totals.unmatched_templates);
  ordered_json unused = ordered_json::array();
  for (const UnusedExcludedLabel& label : totals.unused_excluded_labels) {
    unused.push_back({{"label", Utf8Text(label.label)}, {"similar", Texts(label.similar_labels)}});
  }
  value["unused_excluded_fields"] = unused;
  ordered_json renamed = ordered_json::array();
  for (const RenamedTemplate& entry : totals.renamed_templates) {
    renamed.push_back({{"template", Utf8Text(entry.name)},
                       {"own_template_resref", Utf8Text(entry.own_resref)},
                       {"instances", entry.instances}});
  }
  value["renamed_templates"] = renamed;
  return value;
}

// With -writearchive on a module kept as an archive: what became of it.
ordered_json Archive(const RunRecord& run) {
  const char* outcome = "not rewritten";
  if (run.archive_outcome == ArchiveOutcome::kRewritten ||
      run.archive_outcome == ArchiveOutcome::kRelaid)
    outcome = "rewritten";
  if (run.archive_outcome == ArchiveOutcome::kUntouched) outcome = "left as it was";
  return ordered_json{
      {"path", Utf8Text(run.archive_path)},
      {"outcome", outcome},
      {"laid_out_anew", run.archive_outcome == ArchiveOutcome::kRelaid},
      {"reason", run.archive_reason.empty() ? ordered_json(nullptr)
                                            : ordered_json(Utf8Text(run.archive_reason))}};
}

}  // namespace

ordered_json ReportDocument(const RunSettings& settings, const RunRecord& run,
                            const RunTotals& totals, int exit_status) {
  ordered_json report;
  report["report_version"] = 1;
  report["command_line"] = Texts(settings.arguments);
  report["module"] = Utf8Text(settings.module_name);
  report["module_name"] =
      run.has_module_title ? ordered_json(Utf8Text(run.module_title)) : ordered_json(nullptr);
  report["dry_run"] = settings.dry_run;
  report["only_changed"] = settings.only_changed;
  report["error"] = run.error.empty() ? ordered_json(nullptr) : ordered_json(Utf8Text(run.error));
  report["exit_status"] = exit_status;
  report["seconds"] = run.seconds;
  report["started"] =
      run.started.empty() ? ordered_json(nullptr) : ordered_json(Utf8Text(run.started));
  report["totals"] = Totals(totals);
  ordered_json areas = ordered_json::array();
  for (const AreaRecord& area : run.areas) areas.push_back(Area(area, totals.changes_compared));
  report["areas"] = areas;
  // Only where the option was at work, so that other reports stay as they were.
  if (!run.archive_path.empty()) report["archive"] = Archive(run);
  if (!run.interrupted_by.empty()) report["interrupted"] = Utf8Text(run.interrupted_by);
  if (!settings.source_tree.empty()) {
    ordered_json left_aside = ordered_json::array();
    for (const std::string& path : run.left_aside) left_aside.push_back(Utf8Text(DisplayPath(path)));
    report["left_aside"] = left_aside;
  }
  report["warnings"] = Texts(run.warnings);
  return report;
}

std::string FormatReport(const RunSettings& settings, const RunRecord& run, const RunTotals& totals,
                         int exit_status) {
  return ReportDocument(settings, run, totals, exit_status).dump(2) + "\n";
}

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const sys_seconds seconds = floor<std::chrono::seconds>(time);
  const sys_days day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss<std::chrono::seconds> clock(seconds - day);
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

namespace {

bool WriteAll(platform::OsFile file, const std::string& text, std::string* error) {
  for (std::size_t written = 0; written < text.size();) {
    std::size_t done = 0;
    if (!platform::WriteFile(file, text.data() + written, text.size() - written, &done) ||
        done == 0) {
      *error = platform::LastErrorText();
      return false;
    }
    written += done;
  }
  return true;
}

// A device, FIFO or pipe of the shell is written through, never replaced.
bool WriteInPlace(const std::string& path, const std::string& text, std::string* error) {
  const platform::OsFile file = platform::OpenExistingForWrite(path);
  if (file == platform::kInvalidFile) {
    *error = platform::LastErrorText();
    return false;
  }
  bool ok = WriteAll(file, text, error);
  if (!platform::CloseFile(file) && ok) {
    *error = platform::LastErrorText();
    ok = false;
  }
  return ok;
}

}  // namespace

bool WriteReport(const std::string& path, const std::string& text, std::string* error) {
  // A link to a file replaces the file it leads to; the link stays.
  std::string target = path;
  switch (platform::GetPathKind(path)) {
    case platform::PathKind::kOther:
      return WriteInPlace(path, text, error);
    case platform::PathKind::kDirectory:
      *error = "it is a directory";
      return false;
    case platform::PathKind::kRegularFile:
      if (platform::IsSymbolicLink(path) && !platform::ResolvePath(path, &target)) {
        *error = platform::LastErrorText();
        return false;
      }
      break;
    case platform::PathKind::kMissing:
      if (platform::IsSymbolicLink(path)) {
        *error = "it is a symbolic link that leads nowhere";
        return false;
      }
      break;
  }
  platform::ReplacementFile file;
  // A stopped run still writes its report, to say which areas it saved.
  file.AllowAfterInterruption();
  if (!file.Create(target)) {
    *error = file.error();
    return false;
  }
  if (!WriteAll(file.file(), text, error)) return false;
  if (!file.Commit()) {
    *error = file.error();
    return false;
  }
  return true;
}

}  // namespace kestrane
