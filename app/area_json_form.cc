#include "app/area_json_form.h"

#include <stdexcept>
#include <vector>

#include "app/object_type_table.h"
#include "app/template_cache.h"
#include "common/exception.h"
#include "gff/gff_format.h"
#include "gff/gff_json_bytes.h"
#include "gff/gff_json_reader.h"
#include "gff/gff_json_writer.h"
#include "gff/gff_reader.h"
#include "gff/gff_write_context.h"

namespace kestrane {

bool IsJsonFormPath(const std::string& path) {
  if (path.size() < 5) return false;
  std::string end = path.substr(path.size() - 5);
  for (char& c : end) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return end == ".json";
}

std::shared_ptr<const GffJsonTemplateText> JsonTemplateTexts::Find(const std::string& name,
                                                                   ResType type) {
  if (type == kInvalidResType) return nullptr;
  const TemplateCache::Template& cached = cache_->Get(MakeResRef(name), type);
  return cached.outcome == TemplateCache::Outcome::kLoaded ? cached.json_text : nullptr;
}

std::string AreaJsonText(std::unique_ptr<GffWriter> tree, const GffJsonDocument& original,
                         const HashMap<std::string, std::vector<std::uint32_t>>& chosen_elements,
                         const std::string& path, const AreaRecord& record,
                         JsonTemplateTexts* template_texts) {
  if (original.file_type.empty()) {
    throw FileError(path, "the file does not hold a GFF document in JSON form");
  }
  // The tree's GFF bytes stand for it from here on; the rewrite reads the
  // changed instances from them one at a time.
  std::vector<std::uint8_t> bytes;
  GffWriteContext context(&bytes);
  tree->Write(context, GffFourCC("GIT "), kWriteFlagSequentialize);
  tree.reset();
  GffReader reader(bytes.data(), bytes.size(), nullptr);
  const GffJsonDocument changed = GffJsonFromReader(reader, original, chosen_elements, true);

  // The templates of this area's refreshed instances that are JSON text.
  GffJsonTemplates templates;
  for (const auto& [name, type] : record.matched_templates) {
    std::shared_ptr<const GffJsonTemplateText> source = template_texts->Find(name, type);
    if (source == nullptr) continue;
    for (const ObjectTypeRow& row : kObjectTypeTable) {
      if (row.template_type == type) templates.Add(row.instance_list_label, name, source);
    }
  }
  try {
    return RewriteGffJson(original, changed, templates, &reader);
  } catch (const std::runtime_error& error) {
    throw FileError(path, error.what());
  }
}

}  // namespace kestrane
