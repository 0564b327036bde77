#include "app/area_refresh.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "app/area_json_form.h"
#include "app/excluded_fields.h"
#include "app/module_archive_write.h"
#include "app/object_type_table.h"
#include "app/template_cache.h"
#include "app/template_choice.h"
#include "common/exception.h"
#include "common/hash_map.h"
#include "common/res_ref.h"
#include "common/run_interrupted.h"
#include "common/text_output.h"
#include "gff/gff_compare.h"
#include "gff/gff_format.h"
#include "gff/gff_reader.h"
#include "gff/gff_template_fields.h"
#include "gff/gff_writer.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "resman/demanded_resource.h"
#include "resman/resource_manager.h"

namespace kestrane {

namespace {

constexpr std::size_t kNotRenamed = static_cast<std::size_t>(-1);

// What an area keeps of one template name its instances use, so that its
// later instances look nothing up in the run's templates again.
struct AreaTemplate {
  struct OfType {
    ResType type;
    const TemplateCache::Template* cached;  // null until an instance asks
  };
  // The type met first; most names are met as one kind's template only.
  OfType first{kInvalidResType, nullptr};
  std::vector<OfType> more;  // the others, in the order the area's instances met them
  bool noted = false;        // loaded here once (NoteLoadedTemplate)
  // Its entry in the record's renamed templates, or kNotRenamed.
  std::size_t renamed = kNotRenamed;

  // Null when no instance of the area has met the name as |type|'s template.
  OfType* Find(ResType type) {
    if (first.type == type) return &first;
    for (OfType& known : more) {
      if (known.type == type) return &known;
    }
    return nullptr;
  }
  OfType* Add(ResType type) {
    if (first.type == kInvalidResType) {
      first.type = type;
      return &first;
    }
    return &more.emplace_back(OfType{type, nullptr});
  }
};

bool IsExcluded(const std::string& label, const std::vector<std::string>& excluded_fields) {
  for (const std::string& excluded : excluded_fields) {
    if (label == excluded) return true;
  }
  return false;
}

// What one area's refresh keeps while it runs, besides its record.
struct AreaWork {
  ResourceManager* manager;
  TemplateCache* template_cache;
  TextOutput* log;
  // Those of the kind being refreshed.
  const std::vector<std::string>* excluded_fields;
  const AreaRefreshOptions& options;
  AreaRecord* record;
  bool template_resref_kept;  // "TemplateResRef" is excluded
  std::unordered_set<std::string> labels_like_excluded;
  // The templates the area's chosen instances name, by name.
  TextMap<AreaTemplate> templates;
  std::string name;  // the current instance's template name
  std::string line;  // the current instance's log line
  // The elements of each instance list that a chosen template may have
  // changed, in order: all a rewrite of the file's JSON text looks at.
  HashMap<std::string, std::vector<std::uint32_t>> chosen_elements;
};

// The instance's place in the area, as its kind stores it.
void RecordPosition(const GffWriterStruct& node, InstanceRecord* instance) {
  static const char* const kLabels[][3] = {{"XPosition", "YPosition", "ZPosition"},
                                           {"X", "Y", "Z"}};
  for (const auto& labels : kLabels) {
    if (node.GetFloat(labels[0], &instance->position[0]) &&
        node.GetFloat(labels[1], &instance->position[1])) {
      if (!node.GetFloat(labels[2], &instance->position[2])) instance->position[2] = 0;
      instance->has_position = true;
      return;
    }
  }
}

// Notes what the summary needs of a template the first time an area loads
// it: labels that look like excluded ones, and a "TemplateResRef" of its
// own that differs from its name. Returns its renamed-template entry.
// |root| is the template read from its bytes; null when no field is
// excluded and its copies exist, which then answer for its own name.
std::size_t NoteLoadedTemplate(const std::string& name, const GffReaderStruct* root,
                               const TemplateCache::Template& cached, AreaTemplate* area_template,
                               AreaWork* work) {
  if (area_template->noted) return area_template->renamed;
  const std::uint32_t count = work->excluded_fields->empty() ? 0 : root->GetFieldCount();
  std::string label;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!root->GetFieldName(i, &label)) continue;
    for (const std::string& excluded : *work->excluded_fields) {
      if (AsciiEqualsIgnoreCase(label, excluded) &&
          work->labels_like_excluded.insert(label).second) {
        work->record->labels_like_excluded.push_back(label);
      }
    }
  }
  std::size_t entry = kNotRenamed;
  ResRef own;
  if (!work->template_resref_kept &&
      (root != nullptr ? root->GetCResRef("TemplateResRef", &own)
                       : work->template_cache->OwnTemplateResRef(cached, &own))) {
    const std::string own_name = ResRefToString(own);
    if (own_name != name) {
      entry = work->record->renamed_templates.size();
      work->record->renamed_templates.push_back(RenamedTemplate{name, own_name, 0});
    }
  }
  area_template->noted = true;
  area_template->renamed = entry;
  return entry;
}

// Notes an instance that took a template's position or identity labels.
void NotePlacementCopy(const TemplateCache::Template& cached, const std::string& name,
                       const char* extension, AreaWork* work) {
  std::string copied;
  for (const std::string& label : cached.placement_labels) {
    if (IsExcluded(label, *work->excluded_fields)) continue;
    copied += (copied.empty() ? "" : ", ") + label;
  }
  if (!copied.empty())
    work->record->placement_copies.push_back(name + "." + extension + ": " + copied);
}

// Compares the instance after its refresh with what it was; records the
// differing fields when asked to.
void NoteChanges(const GffStructNode& before, const GffWriterStruct& after, AreaWork* work,
                 InstanceRecord* instance) {
  std::vector<GffFieldDifference> differences;
  DiffStructFields(before, after, &differences);
  if (differences.empty()) return;
  work->record->changed = true;
  ++work->record->changed_instances;
  if (instance == nullptr) return;
  if (!work->record->change_values) work->record->change_values = std::make_shared<GffArena>();
  GffArena& values = *work->record->change_values;
  for (const GffFieldDifference& difference : differences) {
    FieldChange change;
    change.values = work->record->change_values;
    if (difference.old_field != nullptr) {
      change.has_old = true;
      change.old_value = difference.old_field->CopyDeep(values);
    }
    if (difference.new_field != nullptr) {
      change.has_new = true;
      change.new_value = difference.new_field->CopyDeep(values);
    }
    if (change.has_old && change.has_new) {
      change.changed_entries = CountChangedEntries(change.old_value, change.new_value);
    }
    instance->changes.push_back(std::move(change));
  }
}

// The template of one instance, from the run's templates, copied over the
// instance. Failures are the instance's own: they are logged and the area
// goes on.
InstanceOutcome RefreshInstance(const ObjectTypeRow& row, std::uint32_t number,
                                const ResRef& template_ref, const std::string& name,
                                AreaTemplate* area_template, AreaTemplate::OfType* of_type,
                                GffWriterStruct* instance_out, AreaWork* work,
                                InstanceRecord* instance) {
  StopIfInterrupted();
  TextOutput* log = work->log;
  const char* extension = ResTypeToExtension(row.template_type);
  // The line every instance logs, put together here rather than by the
  // formatter: the same bytes, in one reused string.
  std::string& line = work->line;
  line.assign("Refreshing template data for object #");
  char digits[16];
  line.append(digits, std::to_chars(digits, digits + sizeof(digits), number).ptr);
  line.append(" of type ").append(row.type_name).append(" (template ").append(name);
  line.append(".").append(extension).append(")...\n");
  log->WriteText("%s", line.c_str());

  if (of_type->cached == nullptr) {
    of_type->cached = &work->template_cache->Get(template_ref, row.template_type);
  }
  const TemplateCache::Template& cached = *of_type->cached;
  // What locating the template logged, as every instance of it logs it.
  cached.lines.WriteTo(log);
  if (instance != nullptr) instance->template_source = cached.source;
  if (cached.outcome == TemplateCache::Outcome::kNotLocated) {
    log->WriteText(
        "WARNING:  Exception '%s' locating template %s.%s, skipping object instance...\n",
        cached.error.c_str(), name.c_str(), extension);
    if (instance != nullptr) instance->error = cached.error;
    return InstanceOutcome::kSkippedLocating;
  }
  // A template with copies of its fields needs its bytes read only the
  // first time the area meets it, and only to look for labels like the
  // excluded ones (the reader over them cannot fail then: the copies were
  // made through one).
  const GffTemplateFields* copies = work->template_cache->Copies(cached);
  std::optional<GffReader> reader;
  if (copies == nullptr || (!area_template->noted && !work->excluded_fields->empty())) {
    try {
      if (cached.outcome == TemplateCache::Outcome::kNotLoaded)
        throw std::runtime_error(cached.error);
      reader.emplace(cached.bytes.data(), cached.bytes.size(), work->manager);
    } catch (const std::exception& error) {
      log->WriteText(
          "WARNING:  Exception '%s' loading template %s.%s, skipping object instance...\n",
          ErrorText(error).c_str(), name.c_str(), extension);
      if (instance != nullptr) instance->error = ErrorText(error);
      return InstanceOutcome::kSkippedLoading;
    }
  }
  const std::size_t renamed = NoteLoadedTemplate(name, reader ? &reader->GetRootStruct() : nullptr,
                                                 cached, area_template, work);

  SharedRef<GffStructNode> before;
  if (work->options.compare_changes) before = SnapshotStruct(*instance_out);
  try {
    if (copies != nullptr) {
      CopyTemplateFields(*copies, instance_out, *work->excluded_fields);
    } else {
      CopyTemplateFields(reader->GetRootStruct(), GffReaderStruct(), instance_out,
                         *work->excluded_fields);
    }
  } catch (const std::exception& error) {
    log->WriteText(
        "WARNING:  Exception '%s' refreshing object instance from template %s.%s, skipping "
        "object instance...\n",
        ErrorText(error).c_str(), name.c_str(), extension);
    if (instance != nullptr) instance->error = ErrorText(error);
    return InstanceOutcome::kSkippedRefreshing;
  }
  if (renamed != kNotRenamed) ++work->record->renamed_templates[renamed].instances;
  if (!cached.placement_labels.empty()) NotePlacementCopy(cached, name, extension, work);
  if (work->options.compare_changes) NoteChanges(*before, *instance_out, work, instance);
  return InstanceOutcome::kRefreshed;
}

// The number of elements of the instance list that the reader reads, in
// the order of the kinds; what the walk of the writer's copy expects.
std::vector<std::uint32_t> CountInstances(const GffReaderStruct& git_in,
                                          std::uint32_t object_type_mask) {
  std::vector<std::uint32_t> counts;
  for (const ObjectTypeRow& row : kObjectTypeTable) {
    if ((object_type_mask & (std::uint32_t{1} << row.type_bit)) == 0) continue;
    GffReaderStruct element;
    std::uint32_t count = 0;
    while (git_in.GetListElement(row.instance_list_label, count, &element)) ++count;
    counts.push_back(count);
  }
  return counts;
}

// Walks one instance list in the writer's copy of the .git, |count|
// elements as read; element numbers count every instance, matching or not.
void RefreshInstanceList(const ObjectTypeRow& row, std::uint32_t count, GffWriterStruct* git_out,
                         const TemplateChoice& templates, AreaWork* work) {
  for (std::uint32_t j = 0; j < count; ++j) {
    GffWriterStruct instance_out;
    if (!git_out->GetListElement(row.instance_list_label, j, &instance_out)) {
      throw std::runtime_error("Internal error: GFF reader/writer out of sync.");
    }
    ResRef template_ref;
    if (!instance_out.GetCResRef("TemplateResRef", &template_ref)) continue;
    ResRefToString(template_ref, &work->name);
    const std::string& name = work->name;
    if (!templates.IsChosen(name, row.template_type)) continue;
    work->chosen_elements[row.instance_list_label].push_back(j);
    AreaTemplate& area_template = work->templates[name];
    AreaTemplate::OfType* of_type = area_template.Find(row.template_type);
    if (of_type == nullptr) {
      of_type = area_template.Add(row.template_type);
      work->record->matched_templates.push_back({name, row.template_type});
    }

    InstanceRecord* instance = nullptr;
    if (work->options.record_instances) {
      instance = &work->record->instances.emplace_back();
      instance->row = &row;
      instance->index = j;
      instance->template_resref = name;
      instance->has_tag = instance_out.GetCExoString("Tag", &instance->tag);
      RecordPosition(instance_out, instance);
    }
    const InstanceOutcome outcome = RefreshInstance(row, j, template_ref, name, &area_template,
                                                    of_type, &instance_out, work, instance);
    ++work->record->instance_counts[static_cast<int>(outcome)];
    if (outcome == InstanceOutcome::kSkippedLocating)
      work->record->templates_not_found.push_back(name + '.' +
                                                  ResTypeToExtension(row.template_type));
    if (instance != nullptr) instance->outcome = outcome;
  }
}

// Opens one of the area's own files. One that cannot be opened at all is
// named with the system's reason, so that the builder knows where to look.
// A file in JSON form leaves its document in |*json_document| when that is
// given.
void OpenAreaFile(const std::string& path, ResourceManager* manager,
                  std::optional<GffReader>* reader, GffJsonDocument* json_document = nullptr) {
  try {
    reader->emplace(path, manager, GffReader::kReadWhole, json_document, GffJsonForm::kOutline);
  } catch (const BaseException&) {
    const platform::OsFile probe = platform::OpenForRead(path);
    if (probe != platform::kInvalidFile) {
      platform::CloseFile(probe);
      throw;
    }
    const std::string reason = platform::LastErrorText();
    throw RuntimeError(path, "Failed to open area file '" + path + "' (" + reason + ")", reason);
  }
}

// The area's .are and .git read straight from the module archive, when
// both lie in it and read as GFF files; false otherwise, and the demand's
// way then gives the usual lines and failures.
bool ReadInModuleArchive(const ResRef& area, ResourceManager* manager,
                         const ModuleArchiveWrite& archive, std::vector<std::uint8_t>* are_bytes,
                         std::optional<GffReader>* are, std::vector<std::uint8_t>* git_bytes,
                         std::optional<GffReader>* git) {
  std::string source;
  if (!manager->ReadResource(area, kResTypeAre, are_bytes, &source) || source != archive.path() ||
      !manager->ReadResource(area, kResTypeGit, git_bytes, &source) || source != archive.path())
    return false;
  // An area listed again reads what its first listing wrote, as it would
  // from a module directory.
  archive.ReadNewBytesOf(area, git_bytes);
  try {
    are->emplace(are_bytes->data(), are_bytes->size(), manager);
    git->emplace(git_bytes->data(), git_bytes->size(), manager);
    return true;
  } catch (const std::exception&) {
    are->reset();
    git->reset();
    return false;
  }
}

// The size of a file with |header|'s blocks, laid out one after the other.
std::uint64_t GffFileSize(const GffHeader& header) {
  return sizeof(GffHeader) + std::uint64_t{header.struct_count} * sizeof(GffStructEntry) +
         std::uint64_t{header.field_count} * sizeof(GffFieldEntry) +
         std::uint64_t{header.label_count} * sizeof(GffLabelEntry) + header.field_data_count +
         header.field_indices_count + header.list_indices_count;
}

// Keeps the tree for the new file, or leaves the file as it is when the
// options say so.
void KeepNewFile(std::unique_ptr<GffWriter> writer, const GffJsonDocument& json_document,
                 const HashMap<std::string, std::vector<std::uint32_t>>& chosen_elements,
                 const AreaRefreshOptions& options, TemplateCache* template_cache,
                 RefreshedArea* result) {
  AreaRecord* record = &result->record;
  if (options.only_changed && !record->changed) {
    record->outcome = AreaOutcome::kUnchanged;
    return;
  }
  if (options.dry_run) {
    record->outcome = AreaOutcome::kNotSaved;
    record->reason = "dry run";
    return;
  }
  // A source tree's area is saved as its JSON text, made here on the worker.
  if (IsJsonFormPath(record->git_path)) {
    std::optional<JsonTemplateTexts> own;
    JsonTemplateTexts* texts = options.json_templates;
    if (texts == nullptr) texts = &own.emplace(template_cache);
    result->file_text = AreaJsonText(std::move(writer), json_document, chosen_elements,
                                     record->git_path, *record, texts);
  }
  result->save = true;
  result->backup_directory = options.backup_directory;
  result->tree = std::move(writer);
}

}  // namespace

void CopyTemplateFields(const GffTemplateFields& template_fields, GffWriterStruct* instance_out,
                        const std::vector<std::string>& excluded_fields) {
  instance_out->ReplaceFields(template_fields, excluded_fields);
}

void CopyTemplateFields(const GffReaderStruct& template_struct,
                        const GffReaderStruct& /*instance_in*/, GffWriterStruct* instance_out,
                        const std::vector<std::string>& excluded_fields) {
  // The writer's copy of the instance has the labels it had when read.
  instance_out->ReplaceFields(template_struct, excluded_fields);
}

void RefreshAreaInstances(const ResRef& area, ResourceManager* manager,
                          std::uint32_t object_type_mask, const TemplateChoice& templates,
                          const std::vector<std::string>& excluded_fields,
                          const AreaRefreshOptions& options, TemplateCache* template_cache,
                          RefreshedArea* result) {
  TextOutput* log = &result->log;
  AreaRecord* record = &result->record;
  result->area = area;
  const void* end = std::memchr(area.ref_str, 0, sizeof(area.ref_str));
  record->resref.assign(area.ref_str, end != nullptr ? static_cast<const char*>(end) - area.ref_str
                                                     : sizeof(area.ref_str));
  record->outcome = AreaOutcome::kFailed;
  // The bytes outlive the readers over them.
  std::vector<std::uint8_t> are_bytes;
  std::vector<std::uint8_t> git_bytes;
  std::optional<GffReader> are_reader;
  std::optional<GffReader> git_reader;
  GffJsonDocument json_document;
  if (options.module_archive != nullptr &&
      ReadInModuleArchive(area, manager, *options.module_archive, &are_bytes, &are_reader,
                          &git_bytes, &git_reader)) {
    // Where the demand would have put its copy, for the report.
    record->git_path = manager->GetInstanceDirectory() + ResRefToString(area) + ".git";
    record->in_archive = true;
    result->in_module_archive = true;
  } else {
    {
      const DemandedResRef are(manager, area, kResTypeAre, log);
      result->git.emplace(manager, area, kResTypeGit, log);
      record->git_path = result->git->GetPath();
      record->in_archive = result->git->IsExtracted();
      platform::FileIdentity git_file;
      if (platform::GetFileIdentity(record->git_path, &git_file)) record->git_file = git_file;
      OpenAreaFile(are.GetPath(), manager, &are_reader);
    }
    // A file in JSON form is read once: its document is kept for the rewrite.
    OpenAreaFile(result->git->GetPath(), manager, &git_reader,
                 IsJsonFormPath(record->git_path) ? &json_document : nullptr);
  }
  auto tree = std::make_unique<GffWriter>(template_cache->labels());
  record->labels = tree->labels();
  GffWriter& writer = *tree;
  writer.InitializeFromReader(*git_reader);
  result->read_size = GffFileSize(git_reader->GetHeader());
  const std::vector<std::uint32_t> instance_counts =
      CountInstances(git_reader->GetRootStruct(), object_type_mask);
  // The tree holds all of the file from here on: the reader goes.
  git_reader.reset();
  std::vector<std::uint8_t>().swap(git_bytes);

  const GffReaderStruct& are_root = are_reader->GetRootStruct();
  std::string area_name;
  if (!are_root.GetCExoLocString("Name", &area_name)) {
    log->WriteText("Warning: Failed to read area Name for area %s.\n",
                   ResRefToString(area).c_str());
    area_name.clear();
  }
  record->name = area_name;
  std::string area_tag;
  if (!are_root.GetCExoString("Tag", &area_tag)) {
    throw std::runtime_error("Failed to read area Tag");
  }
  record->tag = area_tag;
  log->WriteText("Updating instance information for area %s (tag %s)...\n", area_name.c_str(),
                 area_tag.c_str());

  AreaWork work{manager,
                template_cache,
                log,
                &excluded_fields,
                options,
                record,
                IsExcluded("TemplateResRef", excluded_fields),
                {},
                {},
                {},
                {},
                {}};
  {
    // A handle into the tree goes before the tree can.
    GffWriterStruct git_out = writer.GetRootStruct();
    std::size_t list = 0;
    for (const ObjectTypeRow& row : kObjectTypeTable) {
      if ((object_type_mask & (std::uint32_t{1} << row.type_bit)) == 0) continue;
      if (options.excluded_by_kind != nullptr) {
        work.excluded_fields = &options.excluded_by_kind->For(row);
        work.template_resref_kept = IsExcluded("TemplateResRef", *work.excluded_fields);
      }
      RefreshInstanceList(row, instance_counts[list++], &git_out, templates, &work);
    }
  }
  KeepNewFile(std::move(tree), json_document, work.chosen_elements, options, template_cache,
              result);
}

}  // namespace kestrane
