#include "app/area_refresh.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app/area_file_save.h"
#include "app/object_type_table.h"
#include "app/template_cache.h"
#include "app/template_choice.h"
#include "common/exception.h"
#include "common/res_ref.h"
#include "common/run_interrupted.h"
#include "common/text_output.h"
#include "gff/gff_format.h"
#include "gff/gff_reader.h"
#include "gff/gff_writer.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "resman/demanded_resource.h"
#include "resman/resource_manager.h"

namespace {

bool IsExcluded(const std::string& label, const std::vector<std::string>& excluded_fields) {
  for (const std::string& excluded : excluded_fields) {
    if (label == excluded) return true;
  }
  return false;
}

// The template of one instance, from the run's templates, copied over the
// instance. Failures are the instance's own: they are logged and the area
// goes on.
void RefreshInstance(const ObjectTypeRow& row, std::uint32_t number, const ResRef& template_ref,
                     const GffReaderStruct& instance_in, GffWriterStruct* instance_out,
                     ResourceManager* manager, TemplateCache* template_cache, TextOutput* log,
                     const std::vector<std::string>& excluded_fields) {
  StopIfInterrupted();
  const std::string name = ResRefToString(template_ref);
  const char* extension = ResTypeToExtension(row.template_type);
  log->WriteText("Refreshing template data for object #%lu of type %s (template %s.%s)...\n",
                 static_cast<unsigned long>(number), row.type_name, name.c_str(), extension);

  const TemplateCache::Template& cached = template_cache->Get(template_ref, row.template_type);
  // What locating the template logged, as every instance of it logs it.
  cached.lines.WriteTo(log);
  if (cached.outcome == TemplateCache::Outcome::kNotLocated) {
    log->WriteText(
        "WARNING:  Exception '%s' locating template %s.%s, skipping object instance...\n",
        cached.error.c_str(), name.c_str(), extension);
    return;
  }
  std::optional<GffReader> reader;
  try {
    if (cached.outcome == TemplateCache::Outcome::kNotLoaded)
      throw std::runtime_error(cached.error);
    reader.emplace(cached.bytes.data(), cached.bytes.size(), manager);
  } catch (const std::exception& error) {
    log->WriteText("WARNING:  Exception '%s' loading template %s.%s, skipping object instance...\n",
                   error.what(), name.c_str(), extension);
    return;
  }
  try {
    CopyTemplateFields(reader->GetRootStruct(), instance_in, instance_out, excluded_fields);
  } catch (const std::exception& error) {
    log->WriteText(
        "WARNING:  Exception '%s' refreshing object instance from template %s.%s, skipping "
        "object instance...\n",
        error.what(), name.c_str(), extension);
  }
}

// Walks one instance list of the .git in the reader and the writer side by
// side; element numbers count every instance, matching or not.
void RefreshInstanceList(const ObjectTypeRow& row, const GffReaderStruct& git_in,
                         GffWriterStruct* git_out, ResourceManager* manager,
                         TemplateCache* template_cache, TextOutput* log,
                         const TemplateChoice& templates,
                         const std::vector<std::string>& excluded_fields) {
  GffReaderStruct instance_in;
  for (std::uint32_t j = 0; git_in.GetListElement(row.instance_list_label, j, &instance_in); ++j) {
    GffWriterStruct instance_out;
    if (!git_out->GetListElement(row.instance_list_label, j, &instance_out)) {
      throw std::runtime_error("Internal error: GFF reader/writer out of sync.");
    }
    ResRef template_ref;
    if (!instance_in.GetCResRef("TemplateResRef", &template_ref)) continue;
    if (!templates.IsChosen(ResRefToString(template_ref), row.template_type)) continue;
    RefreshInstance(row, j, template_ref, instance_in, &instance_out, manager, template_cache, log,
                    excluded_fields);
  }
}

// Opens one of the area's own files. One that cannot be opened at all is
// named with the system's reason, so that the builder knows where to look.
void OpenAreaFile(const std::string& path, ResourceManager* manager,
                  std::optional<GffReader>* reader) {
  try {
    reader->emplace(path, manager);
  } catch (const BaseException&) {
    const platform::OsFile probe = platform::OpenForRead(path);
    if (probe != platform::kInvalidFile) {
      platform::CloseFile(probe);
      throw;
    }
    throw std::runtime_error("Failed to open area file '" + path + "' (" +
                             platform::LastErrorText() + ")");
  }
}

// True when two fields of the struct share a label (a damaged instance; the
// game never writes one).
bool HasRepeatedLabel(const GffStructNode& node) {
  for (std::size_t i = 0; i < node.fields.size(); ++i) {
    for (std::size_t k = i + 1; k < node.fields.size(); ++k) {
      if (node.fields[i].LabelId() == node.fields[k].LabelId()) return true;
    }
  }
  return false;
}

// The replacement itself: for each template field that the instance as read
// has, remove the instance's field and append the template's copy. A copied
// struct or list merges into (or clashes with) a field of the same label
// still present.
void ReplaceFields(const GffReaderStruct& template_struct, const GffReaderStruct& instance_in,
                   GffWriterStruct* instance_out, const std::vector<std::string>& excluded_fields) {
  const std::uint32_t count = template_struct.GetFieldCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string label;
    if (!template_struct.GetFieldName(i, &label)) {
      throw std::runtime_error("GetFieldName failed on TemplateStruct.");
    }
    if (IsExcluded(label, excluded_fields)) continue;
    std::uint32_t type = 0;
    if (!instance_in.GetFieldTypeByName(label.c_str(), &type)) continue;
    instance_out->DeleteField(label.c_str());
    instance_out->CopyField(template_struct, i, kGffCopyDepth);
  }
}

}  // namespace

void CopyTemplateFields(const GffReaderStruct& template_struct, const GffReaderStruct& instance_in,
                        GffWriterStruct* instance_out,
                        const std::vector<std::string>& excluded_fields) {
  // The replacement runs on a working copy of the instance's fields, swapped
  // in only once every copy succeeded, so a copy that fails half-way leaves
  // the instance as read.
  GffStructNode& instance = *instance_out->node();
  SharedRef<GffStructNode> work_node(new GffStructNode);
  work_node->Type = instance.Type;
  GffWriterStruct work(nullptr, work_node);
  if (HasRepeatedLabel(instance)) {
    // A copy may merge into the second field of a repeated label, which would
    // change a child the instance shares: work on a deep copy of the instance
    // as read (which is what the writer holds) instead.
    work.CopyStruct(instance_in, kGffCopyDepth);
  } else {
    // Children are shared, not changed: every replaced label is removed
    // before its copy is appended, so no copy merges into an old child.
    work_node->fields = instance.fields;
  }
  ReplaceFields(template_struct, instance_in, &work, excluded_fields);
  instance.fields.swap(work_node->fields);
}

bool RefreshAreaInstances(const ResRef& area, ResourceManager* manager, TextOutput* log,
                          std::uint32_t object_type_mask, const TemplateChoice& templates,
                          const std::vector<std::string>& excluded_fields,
                          TemplateCache* template_cache) {
  // Without the run's templates, the area's own.
  std::optional<TemplateCache> area_templates;
  if (template_cache == nullptr) template_cache = &area_templates.emplace(manager);
  DemandedResRef are(manager, area, kResTypeAre);
  DemandedResRef git(manager, area, kResTypeGit);
  std::optional<GffReader> are_reader;
  OpenAreaFile(are.GetPath(), manager, &are_reader);
  std::optional<GffReader> git_reader;
  OpenAreaFile(git.GetPath(), manager, &git_reader);
  GffWriter writer;
  writer.InitializeFromReader(*git_reader);

  const GffReaderStruct& are_root = are_reader->GetRootStruct();
  std::string area_name;
  if (!are_root.GetCExoLocString("Name", &area_name)) {
    log->WriteText("Warning: Failed to read area Name for area %s.\n",
                   ResRefToString(area).c_str());
    area_name.clear();
  }
  std::string area_tag;
  if (!are_root.GetCExoString("Tag", &area_tag)) {
    throw std::runtime_error("Failed to read area Tag");
  }
  log->WriteText("Updating instance information for area %s (tag %s)...\n", area_name.c_str(),
                 area_tag.c_str());

  const GffReaderStruct git_in = git_reader->GetRootStruct();
  GffWriterStruct git_out = writer.GetRootStruct();
  for (const ObjectTypeRow& row : ObjectTypeTable) {
    if ((object_type_mask & (std::uint32_t{1} << row.type_bit)) == 0) continue;
    RefreshInstanceList(row, git_in, &git_out, manager, template_cache, log, templates,
                        excluded_fields);
  }

  // The reader has the very file open and mapped that is about to be replaced.
  git_reader.reset();
  const bool written = SaveAreaFile(writer, git.GetPath(), log);
  // An archived module hands out extracted copies, which the release deletes.
  if (git.IsExtracted()) {
    log->WriteText(
        "WARNING: Area %s lies inside an archive, so its refreshed instances were not saved "
        "(only modules in directory form can be rewritten).\n",
        ResRefToString(area).c_str());
    return false;
  }
  return written;
}
