#include "app/placement_labels.h"

#include <cstdint>
#include <string_view>

#include "gff/gff_label.h"
#include "gff/gff_reader.h"
#include "platform/ascii.h"

namespace kestrane {

namespace {

constexpr std::size_t kLongest = 16;  // a label's longest form

// The known labels, in lower case, shortest first; "guid" anywhere in a
// label counts too.
// clang-format off
constexpr std::string_view kLabels[] = {
    "x", "y", "z", "id", "uuid", "bearing", "position", "objectid", "xposition", "yposition",
    "zposition", "orientation", "xorientation", "yorientation", "zorientation", "orientationx",
    "orientationy", "orientationz", "orientationw"};
// clang-format on
constexpr std::size_t kLabelCount = sizeof(kLabels) / sizeof(kLabels[0]);

// Where the known labels of each length start in kLabels: those of length
// n are [starts[n], starts[n + 1]).
struct LengthStarts {
  std::uint8_t starts[kLongest + 2] = {};
};
constexpr LengthStarts LengthStartsOf() {
  LengthStarts table;
  std::size_t i = 0;
  for (std::size_t length = 0; length <= kLongest + 1; ++length) {
    while (i < kLabelCount && kLabels[i].size() < length) ++i;
    table.starts[length] = static_cast<std::uint8_t>(i);
  }
  return table;
}
constexpr LengthStarts kLengthStarts = LengthStartsOf();

constexpr bool ShortestFirst() {
  for (std::size_t i = 1; i < kLabelCount; ++i) {
    if (kLabels[i].size() < kLabels[i - 1].size()) return false;
  }
  return true;
}
static_assert(ShortestFirst(), "kLabels goes by length");

// Whether |text| is |lower| (in lower case) in any letter case.
bool EqualsLowerCase(const char* text, std::string_view lower) {
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (AsciiToLower(text[i]) != lower[i]) return false;
  }
  return true;
}

// Blocks remembered as holding no placement label: at most this many, of
// at most this many labels each, a few megabytes at worst.
constexpr std::size_t kMostBlocks = 1024;
constexpr std::uint32_t kMostLabels = 256;
constexpr std::size_t kRecordSize = 16;

bool IsPlacementLabelText(std::string_view label) {
  // Compared where it lies, letter by letter, and only with the known
  // labels of its length.
  const std::size_t size = label.size();
  if (size == 0 || size > kLongest) return false;
  const char* const text = label.data();
  for (std::size_t i = 0; i + 4 <= size; ++i) {
    // Only 'G' and 'g' give 'g' with the 0x20 bit set.
    if ((text[i] | 0x20) == 'g' && EqualsLowerCase(text + i, "guid")) return true;
  }
  for (std::size_t i = kLengthStarts.starts[size]; i < kLengthStarts.starts[size + 1]; ++i) {
    if (EqualsLowerCase(text, kLabels[i])) return true;
  }
  return false;
}

}  // namespace

bool IsPlacementLabel(const std::string& label) { return IsPlacementLabelText(label); }

std::vector<std::string> PlacementLabels(const GffReaderStruct& root) {
  std::vector<std::string> labels;
  std::string label;
  for (std::uint32_t i = 0, count = root.GetFieldCount(); i < count; ++i) {
    if (root.GetFieldName(i, &label) && IsPlacementLabel(label)) labels.push_back(label);
  }
  return labels;
}

bool PlacementLabelCheck::HoldsNone(std::string_view records) {
  for (std::size_t at = 0; at + kRecordSize <= records.size(); at += kRecordSize) {
    const char* label = records.data() + at;
    const std::size_t length = GffLabelLength(label);
    if (IsPlacementLabelText(std::string_view(label, length))) return false;
  }
  return true;
}

std::vector<std::string> PlacementLabelCheck::LabelsOf(const GffReader& reader) {
  const std::uint32_t count = reader.GetHeader().label_count;
  const char* records = reader.LabelRecordsInMemory();
  if (records == nullptr || count > kMostLabels) return PlacementLabels(reader.GetRootStruct());
  const std::string_view block(records, count * kRecordSize);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (clean_blocks_.find(block) != clean_blocks_.end()) return {};
  }
  if (!HoldsNone(block)) return PlacementLabels(reader.GetRootStruct());
  std::lock_guard<std::mutex> lock(mutex_);
  if (clean_blocks_.size() < kMostBlocks) clean_blocks_.emplace(std::string(block), true);
  return {};
}

}  // namespace kestrane
