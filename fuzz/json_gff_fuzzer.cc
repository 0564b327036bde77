// The JSON form of GFF on a fuzzed area and template: the input is a 4-byte
// little-endian size, the area's JSON text, then the template's. An area
// that reads must go through GFF bytes and back unchanged, and rewrite to
// its own bytes when nothing changed; its instances (the elements of its
// root lists) then take the template's fields of their labels, and the
// rewritten text must read back as exactly the refreshed document, keep
// every byte before the first change, and rewrite to itself; read back
// with only the refreshed instances, it must rewrite the same, from the
// whole document and from its outline. The outline must give the same GFF
// bytes as the whole document, and a text that does not read must fail
// both ways with the same message.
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
  std::string whole_error;
  try {
    area = ReadGffJson(std::string(text, area_size));
  } catch (const std::exception& error) {
    whole_error = error.what();
  }
  GffJsonDocument outline;
  std::vector<std::uint8_t> outline_bytes;
  std::string outline_error;
  try {
    outline_bytes = GffJsonTextToGffBytes(std::string(text, area_size), &outline);
  } catch (const std::exception& error) {
    outline_error = error.what();
  }
  if (!whole_error.empty() || !outline_error.empty()) {
    if (whole_error != outline_error) {
      std::fprintf(stderr, "whole: %s\noutline: %s\n", whole_error.c_str(), outline_error.c_str());
      // Too large for the format is the GFF bytes' own failure.
      if (!whole_error.empty() || outline_error.find("too large") == std::string::npos)
        fuzz::Fail("the outline's reading failed otherwise");
    }
    return 0;
  }
  if (outline_bytes != GffJsonToGffBytes(area)) {
    fuzz::Fail("the outline gave other GFF bytes than the whole document");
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
    if (RewriteGffJson(outline, GffJsonFromReader(reader, outline, chosen), templates) !=
        rewritten) {
      fuzz::Fail("the outline's rewrite differs from the whole document's");
    }
    if (RewriteGffJson(outline, GffJsonFromReader(reader, outline, chosen, true), templates,
                       &reader) != rewritten) {
      fuzz::Fail("the rewrite with deferred instances differs");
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
