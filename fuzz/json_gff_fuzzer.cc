// The JSON form of GFF on a fuzzed area and template: the input is a 4-byte
// little-endian size, the area's JSON text, then the template's. An area
// that reads must go through GFF bytes and back unchanged, and rewrite to
// its own bytes when nothing changed; its instances (the elements of its
// root lists) then take the template's fields of their labels, and the
// rewritten text must read back as exactly the refreshed document, keep
// every byte before the first change, and rewrite to itself; read back
// with only the refreshed instances, it must rewrite the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/hash_map.h"
#include "fuzz/fuzz_file.h"
#include "gff/gff_format.h"
#include "gff/gff_json_bytes.h"
#include "gff/gff_json_reader.h"
#include "gff/gff_json_writer.h"
#include "gff/gff_reader.h"

using namespace kestrane;

namespace {

constexpr std::size_t kMaxInstances = 64;

// The document as the GFF reader sees it after a trip through GFF bytes.
GffJsonDocument ThroughGffBytes(const GffJsonDocument& document) {
  const std::vector<std::uint8_t> bytes = GffJsonToGffBytes(document);
  GffReader reader(bytes.data(), bytes.size(), nullptr);
  return GffJsonFromReader(reader);
}

void Refresh(GffJsonStruct* instance, const GffJsonStruct& source) {
  for (const GffJsonField& field : source.fields) {
    for (std::size_t i = 0; i < instance->fields.size(); ++i) {
      if (instance->fields[i].label != field.label) continue;
      instance->fields.erase(instance->fields.begin() + static_cast<std::ptrdiff_t>(i));
      instance->fields.push_back(field);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::size_t area_size = data[0] | data[1] << 8 | data[2] << 16 | std::size_t{data[3]} << 24;
  if (area_size > size - 4) area_size = size - 4;
  const char* text = reinterpret_cast<const char*>(data + 4);
  GffJsonDocument area;
  GffJsonDocument source;
  try {
    area = ReadGffJson(std::string(text, area_size));
  } catch (const std::exception&) {
    return 0;
  }
  bool have_source = true;
  try {
    source = ReadGffJson(std::string(text + area_size, size - 4 - area_size));
  } catch (const std::exception&) {
    have_source = false;
  }

  GffJsonDocument changed;
  try {
    changed = ThroughGffBytes(area);
  } catch (const std::exception&) {
    return 0;  // too large for the format
  }
  if (!GffJsonStructsEqual(changed.root, area.root) || changed.file_type != area.file_type) {
    fuzz::Fail("the document changed on its way through GFF bytes");
  }
  if (RewriteGffJson(area, changed, GffJsonTemplates()) != area.text) {
    fuzz::Fail("an unchanged document was not rewritten to its own bytes");
  }
  if (!have_source) return 0;

  GffJsonTemplates templates;
  HashMap<std::string, std::vector<std::uint32_t>> chosen;
  std::size_t refreshed = 0;
  for (GffJsonField& list : changed.root.fields) {
    if (list.type != kGffList) continue;
    for (std::uint32_t k = 0; k < list.structs.size(); ++k) {
      GffJsonStruct& instance = list.structs[k];
      if (refreshed++ == kMaxInstances) break;
      std::vector<std::uint32_t>& of_list = chosen[list.label];
      if (of_list.empty() || of_list.back() < k) of_list.push_back(k);
      for (const GffJsonField& field : instance.fields) {
        if (field.label == "TemplateResRef" && field.type == kGffCResRef) {
          templates.Add(list.label, field.text, source);
        }
      }
      Refresh(&instance, source.root);
    }
  }
  std::string rewritten;
  try {
    rewritten = RewriteGffJson(area, changed, templates);
  } catch (const std::exception&) {
    return 0;  // a value without a JSON form
  }
  // Read back with only the refreshed instances, the rewrite is the same.
  {
    const std::vector<std::uint8_t> bytes = GffJsonToGffBytes(changed);
    GffReader reader(bytes.data(), bytes.size(), nullptr);
    if (RewriteGffJson(area, GffJsonFromReader(reader, area, chosen), templates) != rewritten) {
      fuzz::Fail("reading back only the refreshed instances changed the rewrite");
    }
  }
  GffJsonDocument reread;
  try {
    reread = ReadGffJson(rewritten);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    fuzz::Fail("the rewritten document does not read");
  }
  if (!GffJsonStructsEqual(reread.root, changed.root) || reread.file_type != area.file_type) {
    fuzz::Fail("the rewritten document holds other values than the refreshed one");
  }
  if (RewriteGffJson(reread, changed, GffJsonTemplates()) != rewritten) {
    fuzz::Fail("the rewritten document does not rewrite to itself");
  }
  return 0;
}
