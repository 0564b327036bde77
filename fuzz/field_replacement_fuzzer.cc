// The field replacement of the area refresh on a fuzzed area and template:
// the input is a 4-byte little-endian size, the area's instance file, then
// the template. The area's root and the elements of its lists (its
// instances) take the template's fields of their labels; the result must
// keep each struct's labels, serialize, and read back to the same bytes.
// Where the template's fields copy on their own, a second copy of the area
// takes them from those copies, and must fail and end the same way.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "fuzz/gff_bytes.h"
#include "gff/gff_reader.h"
#include "gff/gff_template_fields.h"
#include "gff/gff_writer.h"

using namespace kestrane;

namespace {

constexpr std::uint32_t kMaxInstances = 64;

std::set<std::string> Labels(const GffWriterStruct& instance) {
  std::set<std::string> labels;
  for (const GffFieldNode& field : instance.node()->fields)
    labels.insert(instance.labels().Text(field.LabelId()));
  return labels;
}

// The failure's text, or "" when the replacement succeeded.
template <class Source>
std::string Replace(GffWriterStruct* instance, const Source& source) {
  static const std::vector<std::string> kExcluded = {"Tag", "TemplateResRef"};
  const std::set<std::string> before = Labels(*instance);
  try {
    instance->ReplaceFields(source, kExcluded);
  } catch (const std::exception& error) {
    // All or nothing: a failed replacement leaves the struct as it was.
    if (Labels(*instance) != before) fuzz::Fail("a failed replacement changed the struct");
    return std::string("failed: ") + error.what();
  }
  if (Labels(*instance) != before) fuzz::Fail("the replacement changed the labels");
  return "";
}

// Replaces the fields of the root and of up to kMaxInstances list elements.
template <class Source>
std::vector<std::string> ReplaceAll(GffWriter* writer, const Source& source) {
  GffWriterStruct root = writer->GetRootStruct();
  std::vector<std::string> outcomes = {Replace(&root, source)};
  std::vector<std::string> lists;
  for (const GffFieldNode& field : root.node()->fields) {
    if (field.Type() == kGffList) lists.push_back(root.labels().Text(field.LabelId()));
  }
  std::uint32_t replaced = 0;
  for (const std::string& list : lists) {
    GffWriterStruct instance;
    for (std::uint32_t n = 0;
         replaced < kMaxInstances && root.GetListElement(list.c_str(), n, &instance);
         ++n, ++replaced) {
      outcomes.push_back(Replace(&instance, source));
    }
  }
  return outcomes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::size_t area_size = data[0] | data[1] << 8 | data[2] << 16 | std::size_t{data[3]} << 24;
  if (area_size > size - 4) area_size = size - 4;
  const std::string area_path = fuzz::WriteInput("area.git", data + 4, area_size);
  const std::string template_path =
      fuzz::WriteInput("template.utc", data + 4 + area_size, size - 4 - area_size);
  std::unique_ptr<GffReader> area;
  std::unique_ptr<GffReader> source;
  GffWriter writer;
  GffWriter twin;
  try {
    area = std::make_unique<GffReader>(area_path, nullptr);
    source = std::make_unique<GffReader>(template_path, nullptr);
    writer.InitializeFromReader(*area);
    twin.InitializeFromReader(*area);
  } catch (const std::exception&) {
    return 0;
  }
  area.reset();

  const std::vector<std::string> outcomes = ReplaceAll(&writer, source->GetRootStruct());
  const std::unique_ptr<const GffTemplateFields> copies =
      GffTemplateFields::Build(source->GetRootStruct(), *twin.labels());
  if (copies != nullptr && ReplaceAll(&twin, *copies) != outcomes) {
    fuzz::Fail("the copies of the template's fields replace otherwise than its reader");
  }

  std::vector<std::uint8_t> written;
  try {
    written = fuzz::WriteToMemory(writer);
  } catch (const std::exception&) {
    return 0;  // a tree too large for the format
  }
  if (copies != nullptr && fuzz::WriteToMemory(twin) != written) {
    fuzz::Fail("the copies of the template's fields give other bytes than its reader");
  }
  const std::string output = fuzz::WorkDirectory() + "/refreshed.git";
  if (!writer.Commit(output, 0, kWriteFlagSequentialize))
    fuzz::Fail("Commit failed where Write succeeded");
  if (fuzz::ReadBack(output) != written) fuzz::Fail("Write and Commit bytes differ");
  GffWriter copy;
  try {
    GffReader again(output, nullptr);
    copy.InitializeFromReader(again);
  } catch (const std::exception& error) {
    fuzz::Fail(error.what());
  }
  if (fuzz::WriteToMemory(copy) != written) fuzz::Fail("re-read tree differs from the written one");
  return 0;
}
